// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include <QCommandLineParser>

#include "build_config.h"
#include "texts.h"
#include "wavilo_main.h"

// Sorts the arguments into one of three outcomes: a text to print, a usage error, or up to two
// files with an optional warning. The first check that matches returns, so help wins over version,
// and both win over an unknown option in the same call.
CommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // "-stylesheet" is one of Qt's options, not -s -t -y ... with an -h among them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(version);
    // Unlike process(), parse() neither prints nor exits, so the error can wait until help and
    // version are checked.
    const bool understood = parser.parse(arguments);

    CommandLine line;
    if (parser.isSet(help)) {
        line.information = QString::fromUtf8(texts::cmdhelp);
        return line;
    }
    if (parser.isSet(version)) {
        line.information =
            QStringLiteral("wavilo %1\n").arg(QString::fromUtf8(buildconfig::version));
        return line;
    }
    if (!understood) {
        line.error = QStringLiteral("wavilo: %1\n%2")
                         .arg(parser.errorText(), QString::fromUtf8(texts::cmdusage));
        return line;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 2)
        line.warning = QString::fromUtf8(texts::cmdonlytwo).arg(files.at(0), files.at(1));
    // Each file is handed over as a command line of its own; mid() past the end gives an empty
    // list, leaving just the program name.
    line.file = Tmain::commandLineFile(QStringList{arguments.value(0)} + files.mid(0, 1));
    line.secondFile = Tmain::commandLineFile(QStringList{arguments.value(0)} + files.mid(1, 1));
    return line;
}
