// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the core's include paths lead to no Qt header.
#include <QtCore/QString>

#include "wavedata/display_state.h"

int wavedataQtProbe()
{
    return QString().size();
}
