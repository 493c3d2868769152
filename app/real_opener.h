// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/device.h"

/// The opener of the real instrument, for the window and wavilo-export; tests give theirs.
instrument::OpenResult realOpener();
