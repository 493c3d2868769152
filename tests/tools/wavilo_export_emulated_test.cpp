// SPDX-License-Identifier: GPL-3.0-or-later
// The real wavilo-export --device against the emulated HDS242 on USB (umockdev): through the
// libusb backend, the frame it writes as the instrument's own files and every way opening or
// reading it can fail, no instrument at all included.
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

#include "../live_fixture.h"
#include "emulated_hds.h"
#include "export_run.h"
#include "texts.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"

namespace {

namespace emulated = instrument::emulated;

ExportRun runOnEmulated(const QStringList& emulatorOptions, const QStringList& arguments)
{
    return runExportWrapped(QStringList{QStringLiteral(WAVILO_EMULATED_HDS)} + emulatorOptions +
                                QStringList{QStringLiteral("--")},
                            arguments);
}

// volts = (count - OFFSET) * SCALE * PROBE / 25, in mV: CH1 100 mV/div 10X OFFSET 25,
// CH2 500 mV/div 1X OFFSET -50.
double ch1Millivolts(int count)
{
    return (count - 25) * 100.0 * 10 / 25;
}
double ch2Millivolts(int count)
{
    return (count + 50) * 500.0 * 1 / 25;
}

QString text(const char* resource)
{
    return QString::fromUtf8(resource);
}

} // namespace

TEST(EmulatedInstrument, OneFrameBecomesTheInstrumentsFilesOfBothChannels)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString dir = folder.filePath(QStringLiteral("frames"));
    const ExportRun run =
        runOnEmulated({QStringLiteral("--delay-ms"), QStringLiteral("1")},
                      {QStringLiteral("--device"), QStringLiteral("--csv-dir"), dir});
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(
            QRegularExpression(QString::fromLatin1(livefixture::savedFrameName))
                .match(name)
                .hasMatch());
        wavedata::DisplayState state;
        wavedata::InitDisplayState(state);
        wavedata::ReadCSVFile(state, QDir(dir).filePath(name).toStdString(), 1);
        const bool first = name.endsWith(QLatin1String("_CH1.CSV"));
        EXPECT_EQ(state.channel.code,
                  first ? wavedata::ChannelCode::One : wavedata::ChannelCode::Two);
        // Each column's maximum and minimum.
        ASSERT_EQ(state.trace.size(), std::size_t(2 * emulated::columns));
        const auto column = first ? emulated::ch1Column : emulated::ch2Column;
        const std::vector<int> written = livefixture::envelopeOrder(
            [&](int c) { return column(c).max; }, [&](int c) { return column(c).min; });
        const auto millivolts = first ? ch1Millivolts : ch2Millivolts;
        for (std::size_t k = 0; k < written.size(); ++k)
            ASSERT_EQ(state.trace.y(k), millivolts(written[k])) << k;
        // Half a column apart: 500 us a division, 25 columns a division.
        EXPECT_NEAR(state.trace.x(1) - state.trace.x(0), 10.0, 1e-9);
    }
}

// CH1's square steps inside a column every half period: each step is one edge of the saved
// envelope, so the frame measures 1 kHz (it measured twice that while every column was
// written maximum first, a spike back at each rising step).
TEST(EmulatedInstrument, StepsInsideAColumnAreOneEdgeEach)
{
    const ExportRun run =
        runOnEmulated({QStringLiteral("--delay-ms"), QStringLiteral("1")},
                      {QStringLiteral("--device"), QStringLiteral("--json"), QStringLiteral("-")});
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.objects.size(), 1u) << run.out.toStdString();
    const QJsonArray channels = run.objects.front()["channels"].toArray();
    ASSERT_EQ(channels.size(), 2);
    const QJsonObject measured = channels[0].toObject()["measured"].toObject();
    // Each edge to within half a column (10 us), over the frame's six periods.
    EXPECT_NEAR(measured["frequency"].toDouble(), 1000.0, 4.0) << shown(measured["frequency"]);
    EXPECT_NEAR(measured["dutyCycle"].toDouble(), 0.5, 0.01) << shown(measured["dutyCycle"]);
}

// A system with no instrument at all: an empty emulated bus and tty class.
TEST(EmulatedInstrument, NoInstrumentIsNotFound)
{
    const ExportRun run = runExportWrapped({QStringLiteral(UMOCKDEV_RUN), QStringLiteral("--")},
                                           {QStringLiteral("--device")});
    ASSERT_FALSE(run.crashed);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.err.toStdString(), QStringLiteral("wavilo-export: device: %1\n")
                                         .arg(text(texts::errlivenotfound))
                                         .toStdString());
}

TEST(EmulatedInstrument, EachFailureHasItsMessageAndExitStatus)
{
    const struct
    {
        QStringList options;
        QString message;
    } rows[] = {
        {{QStringLiteral("--busy")}, text(texts::errlivebusy)},
        {{QStringLiteral("--no-permission")}, text(texts::errlivepermission)},
        {{QStringLiteral("--silent")}, text(texts::errlivenoanswer)},
        {{QStringLiteral("--not-ours")}, text(texts::errlivenotours).arg(QStringLiteral(" (SDS1102)"))},
        // Opening asks two queries; the frame's first then finds the cable pulled.
        {{QStringLiteral("--unplug-after"), QStringLiteral("2")}, text(texts::errlivelostcapture)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.options.join(' ').toStdString());
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString dir = folder.filePath(QStringLiteral("frames"));
        const ExportRun run = runOnEmulated(
            QStringList{QStringLiteral("--delay-ms"), QStringLiteral("1")} + row.options,
            {QStringLiteral("--device"), QStringLiteral("--csv-dir"), dir});
        ASSERT_FALSE(run.crashed);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.err.toStdString(),
                  QStringLiteral("wavilo-export: device: %1\n").arg(row.message).toStdString());
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
    }
}
