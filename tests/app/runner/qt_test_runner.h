// SPDX-License-Identifier: GPL-3.0-or-later
// The main() of every Qt test program: runs its test classes on the offscreen platform, one
// class per ctest entry, and keeps a fault in one test function from taking the rest down.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

struct QtTestClass
{
    const char* name;
    std::function<std::unique_ptr<QObject>()> make;
};

/// A first argument that names a class runs only that class; the other arguments go to
/// Qt Test. An exception that escapes a test function fails that function with the
/// exception's message, and the class's later functions still run. Returns non-zero when
/// anything failed.
int runQtTestClasses(int argc, char** argv, const std::vector<QtTestClass>& classes);
