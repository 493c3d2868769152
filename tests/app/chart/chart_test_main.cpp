// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_test_runner.h"

// Runs the chart test classes in one program: main gives the shared runner a name and a factory
// for each class, and the runner gets every test object through an owning pointer.
QObject* makeChartDrawingTest();
QObject* makeChartToolsTest();
QObject* makeChartPngTest();
QObject* makeChartVectorTest();

namespace {
template <QObject* (*make)()> std::unique_ptr<QObject> owned()
{
    // Ownership starts here: the factory returns a raw pointer, and whoever holds the result
    // deletes the test object.
    return std::unique_ptr<QObject>(make());
}
} // namespace

int main(int argc, char** argv)
{
    return runQtTestClasses(argc, argv,
                            {
                                {"ChartDrawingTest", owned<makeChartDrawingTest>},
                                {"ChartToolsTest", owned<makeChartToolsTest>},
                                {"ChartPngTest", owned<makeChartPngTest>},
                                {"ChartVectorTest", owned<makeChartVectorTest>},
                            });
}
