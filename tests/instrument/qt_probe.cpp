// SPDX-License-Identifier: GPL-3.0-or-later
// Must not compile: the link's include paths lead to no Qt header.
#include <QtCore/QString>

#include "instrument/session.h"

int instrumentQtProbe()
{
    return QString().size();
}
