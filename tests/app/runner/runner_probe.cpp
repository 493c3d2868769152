// SPDX-License-Identifier: GPL-3.0-or-later
// Test classes that go wrong on purpose, for checking what the runner makes of them.
#include <QTest>

#include <csignal>
#include <stdexcept>

#include "qt_test_runner.h"

class PassingTest : public QObject
{
    Q_OBJECT

private slots:
    void passes() { QVERIFY(true); }
};

// The slots run in the order they are declared, so the last one shows whether the runner carries
// on after the throw.
class ThrowingTest : public QObject
{
    Q_OBJECT

private slots:
    void runsBeforeTheThrow() { QVERIFY(true); }
    void throws() { throw std::runtime_error("the reader gave up on line 7"); }
    void runsAfterTheThrow() { QVERIFY(true); }
};

class CrashingTest : public QObject
{
    Q_OBJECT

private slots:
    // A signal is no C++ exception: the runner's catch never sees it.
    void crashes() { std::raise(SIGSEGV); }
};

int main(int argc, char** argv)
{
    // Without a class name all three run in this order, so the crash comes after the others have
    // reported.
    return runQtTestClasses(argc, argv,
                            {{"PassingTest", [] { return std::make_unique<PassingTest>(); }},
                             {"ThrowingTest", [] { return std::make_unique<ThrowingTest>(); }},
                             {"CrashingTest", [] { return std::make_unique<CrashingTest>(); }}});
}

#include "runner_probe.moc"
