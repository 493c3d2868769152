// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_test_runner.h"

// Hands a table of test classes to runQtTestClasses and returns its result as the exit code of the
// process. Each row pairs a class name with a factory that gives a QObject to its caller as a
// unique_ptr. The factories are declared here by hand, not through a header, so a wrong name or
// parameter list shows up only when the program is linked.
std::unique_ptr<QObject> makeWindowFilesTest();
std::unique_ptr<QObject> makeWindowChartTest();
std::unique_ptr<QObject> makeWindowCopyTest();
std::unique_ptr<QObject> makeWindowLoadTest();
std::unique_ptr<QObject> makeWindowDesktopTest();
std::unique_ptr<QObject> makeCommandLineTest();
std::unique_ptr<QObject> makeWindowMeasureTest();
std::unique_ptr<QObject> makeWindowSpectrumTest();
std::unique_ptr<QObject> makeWindowVectorPictureTest();
std::unique_ptr<QObject> makeWindowMessagesTest();
std::unique_ptr<QObject> makeWindowSecondTest();
std::unique_ptr<QObject> makeWindowSecondPanelsTest();
std::unique_ptr<QObject> makeWindowLiveTest();

int main(int argc, char* argv[])
{
    // The rows hold the factories themselves, not their results, so building the table constructs
    // no test object. A new test class needs both a declaration above and a row here.
    return runQtTestClasses(argc, argv,
                            {
                                {"WindowFilesTest", makeWindowFilesTest},
                                {"WindowChartTest", makeWindowChartTest},
                                {"WindowCopyTest", makeWindowCopyTest},
                                {"WindowLoadTest", makeWindowLoadTest},
                                {"WindowDesktopTest", makeWindowDesktopTest},
                                {"CommandLineTest", makeCommandLineTest},
                                {"WindowMeasureTest", makeWindowMeasureTest},
                                {"WindowSpectrumTest", makeWindowSpectrumTest},
                                {"WindowVectorPictureTest", makeWindowVectorPictureTest},
                                {"WindowMessagesTest", makeWindowMessagesTest},
                                {"WindowSecondTest", makeWindowSecondTest},
                                {"WindowSecondPanelsTest", makeWindowSecondPanelsTest},
                                {"WindowLiveTest", makeWindowLiveTest},
                            });
}
