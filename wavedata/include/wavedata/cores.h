// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace wavedata {

/// The cores this process may run on (taskset and containers count): more threads than that
/// only wait for each other. The one count for the core and the window.
unsigned UsableCores();

} // namespace wavedata
