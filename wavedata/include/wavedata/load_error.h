// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace wavedata {

/// A failure that ends the current action. Its message is the exact text the
/// user sees in the error box.
class LoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// A load that the user stopped through ViewOperations::progress.
struct LoadCancelled
{
};

} // namespace wavedata
