// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_test_runner.h"

#include <QApplication>
#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

bool isTestFunction(const QMetaMethod& method)
{
    static const QSet<QByteArray> fixtures = {"initTestCase", "cleanupTestCase", "init",
                                              "cleanup"};
    const QByteArray name = method.name();
    return method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private &&
           method.parameterCount() == 0 && !fixtures.contains(name) && !name.endsWith("_data");
}

QList<QByteArray> testFunctions(const QObject& test)
{
    const QMetaObject* meta = test.metaObject();
    QList<QByteArray> names;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (isTestFunction(meta->method(i)))
            names << meta->method(i).name();
    }
    return names;
}

/// The functions that Qt Test logged a result for ("PASS   : Class::name(tag)").
QSet<QByteArray> functionsWithAResult(const QString& logFile)
{
    QFile file(logFile);
    QSet<QByteArray> done;
    if (!file.open(QIODevice::ReadOnly))
        return done;
    static const QRegularExpression result(
        QStringLiteral("^(PASS|FAIL!|SKIP|XFAIL|XPASS|BPASS|BFAIL|BXPASS|BXFAIL) +: [^:]+::(\\w+)\\("));
    while (!file.atEnd()) {
        const auto match = result.match(QString::fromUtf8(file.readLine()));
        if (match.hasMatch())
            done.insert(match.captured(2).toUtf8());
    }
    return done;
}

QString exceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        int status = 0;
        const std::unique_ptr<char, decltype(&std::free)> type(
            abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
        return QStringLiteral("%1: %2").arg(
            QString::fromLatin1(type ? type.get() : typeid(e).name()), QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

class ClassRun
{
public:
    ClassRun(const char* name, QObject& test, const std::vector<char*>& arguments)
        : m_name(name), m_test(test), m_arguments(arguments)
    {
    }

    /// Failed functions, counting each one that threw.
    int run()
    {
        QList<QByteArray> remaining;
        int failures = 0;
        for (bool first = true; first || !remaining.isEmpty(); first = false) {
            QFile::remove(m_log);
            try {
                return failures + exec(remaining);
            } catch (...) {
                const QString text = exceptionText();
                std::fprintf(stdout, "FAIL!  : %s: an exception escaped a test function: %s\n",
                             m_name, qPrintable(text));
                std::fflush(stdout);
                ++failures;
                remaining = notYetRun(remaining);
            }
        }
        return failures;
    }

private:
    int exec(const QList<QByteArray>& functions)
    {
        std::vector<QByteArray> owned;
        // The log tells which functions ran when one of them throws.
        if (!hasOutputOption())
            owned = {"-o", (m_log + ",txt").toLocal8Bit(), "-o", "-,txt"};
        // Qt 6.4 keeps the crash handler of an earlier run in the same process as the one
        // to chain to, so a fatal signal in a later run re-raises into itself for ever.
        if (s_runs++ > 0)
            owned.push_back("-nocrashhandler");
        owned.insert(owned.end(), functions.begin(), functions.end());
        std::vector<char*> arguments = m_arguments;
        for (QByteArray& argument : owned)
            arguments.push_back(argument.data());
        return QTest::qExec(&m_test, int(arguments.size()), arguments.data());
    }

    bool hasOutputOption() const
    {
        for (const char* argument : m_arguments) {
            if (std::strcmp(argument, "-o") == 0)
                return true;
        }
        return false;
    }

    /// The functions after the one that threw; none when it was the class's set-up.
    QList<QByteArray> notYetRun(const QList<QByteArray>& lastRun) const
    {
        const QList<QByteArray> planned = lastRun.isEmpty() ? testFunctions(m_test) : lastRun;
        const QSet<QByteArray> done = functionsWithAResult(m_log);
        QList<QByteArray> rest;
        for (const QByteArray& function : planned) {
            if (!done.contains(function))
                rest << function;
        }
        // A throw before any function ran would throw again.
        return rest.size() < planned.size() ? rest : QList<QByteArray>{};
    }

    static inline int s_runs = 0;
    const char* m_name;
    QObject& m_test;
    const std::vector<char*>& m_arguments;
    QTemporaryDir m_logFolder;
    QString m_log = m_logFolder.filePath(QStringLiteral("log.txt"));
};

} // namespace

int runQtTestClasses(int argc, char** argv, const std::vector<QtTestClass>& classes)
{
    // As root, Qt complains about a missing runtime folder; a private one keeps output clean.
    QTemporaryDir runtimeFolder;
    qputenv("XDG_RUNTIME_DIR", runtimeFolder.path().toLocal8Bit());
    // Nothing of a test run may land in the real configuration folder.
    QTemporaryDir configFolder;
    qputenv("XDG_CONFIG_HOME", configFolder.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const char* only = nullptr;
    std::vector<char*> arguments(argv, argv + argc);
    if (argc > 1 && argv[1][0] != '-') {
        only = argv[1];
        arguments.erase(arguments.begin() + 1);
    }
    int failures = 0;
    bool ran = false;
    for (const QtTestClass& testClass : classes) {
        if (only && std::strcmp(only, testClass.name) != 0)
            continue;
        ran = true;
        const std::unique_ptr<QObject> test = testClass.make();
        failures += ClassRun(testClass.name, *test, arguments).run();
    }
    if (!ran) {
        std::fprintf(stderr, "no test class named %s\n", only);
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
