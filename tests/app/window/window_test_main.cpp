// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the window's test classes; a first argument naming one class runs only that one,
// the remaining arguments go to Qt Test.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

std::unique_ptr<QObject> makeWindowFilesTest();
std::unique_ptr<QObject> makeWindowChartTest();
std::unique_ptr<QObject> makeWindowCopyTest();
std::unique_ptr<QObject> makeWindowLoadTest();

int main(int argc, char* argv[])
{
    // As root, Qt complains about a missing runtime folder; give it a private one.
    QTemporaryDir runtimeFolder;
    qputenv("XDG_RUNTIME_DIR", runtimeFolder.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);

    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QObject>()>>>
        testClasses = {
            {"WindowFilesTest", makeWindowFilesTest},
            {"WindowChartTest", makeWindowChartTest},
            {"WindowCopyTest", makeWindowCopyTest},
            {"WindowLoadTest", makeWindowLoadTest},
        };

    const char* only = nullptr;
    std::vector<char*> qtArguments(argv, argv + argc);
    if (argc > 1 && argv[1][0] != '-') {
        only = argv[1];
        qtArguments.erase(qtArguments.begin() + 1);
    }
    int failures = 0;
    bool ran = false;
    for (const auto& [name, make] : testClasses) {
        if (only && std::strcmp(only, name) != 0)
            continue;
        ran = true;
        const std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), int(qtArguments.size()), qtArguments.data());
    }
    if (!ran) {
        qWarning("no test class named %s", only);
        return EXIT_FAILURE;
    }
    return failures;
}
