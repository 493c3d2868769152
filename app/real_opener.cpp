// SPDX-License-Identifier: GPL-3.0-or-later
#include "real_opener.h"

instrument::OpenResult realOpener()
{
    // Becomes instrument::OpenFirstInstrument() once the USB and tty backends are built in.
    return instrument::OpenResult{instrument::OpenFailure::NotFound, 0, {}};
}
