// SPDX-License-Identifier: GPL-3.0-or-later
// Runs every chart test class on the offscreen platform.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

QObject* makeChartDrawingTest();
QObject* makeChartToolsTest();
QObject* makeChartPngTest();

int main(int argc, char** argv)
{
    // As root, Qt complains about a missing runtime folder; a private one keeps output clean.
    QTemporaryDir runtimeDir;
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int failures = 0;
    for (auto make : {makeChartDrawingTest, makeChartToolsTest, makeChartPngTest}) {
        const std::unique_ptr<QObject> test(make());
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
