// SPDX-License-Identifier: GPL-3.0-or-later
// The chart and the spectrum written as SVG and PDF: the trace as paths in its own colour,
// where the PNG of the same chart has it, at the plot's size of the moment.
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

#include "chart_test_support.h"
#include "file_output.h"
#include "spectrum_view.h"
#include "vector_render.h"
#include "wave_plottable.h"

using charttest::ShownChart;

namespace {

const QColor channel1(255, 159, 0);
// The spectrum's own colour.
const QColor spectrumBlue(0, 96, 160);

enum class TraceKind
{
    FewPoints, // drawn point by point
    Dense,     // min/max columns
    ListOrder, // times that run back and forth: the list-order reduction
};

wavedata::Trace traceOf(TraceKind kind)
{
    switch (kind) {
    case TraceKind::FewPoints:
        return charttest::sineTrace(1'200, 3);
    case TraceKind::Dense: {
        // Noise on a sine: tall columns, not a thin line.
        wavedata::Trace trace = charttest::sineTrace(300'000, 4);
        for (std::size_t i = 0; i < trace.size(); ++i)
            trace.setY(i, trace.y(i) + static_cast<double>((i * 7919) % 200) - 100.0);
        return trace;
    }
    case TraceKind::ListOrder: {
        // Four sweeps over the same times, a sine each at another amplitude.
        wavedata::Trace trace;
        for (int sweep = 0; sweep < 4; ++sweep)
            for (int i = 0; i < 20'000; ++i)
                trace.push_back(
                    {static_cast<double>(i),
                     (250.0 * (sweep + 1)) * std::sin(2 * std::numbers::pi * 3.0 * i / 20'000.0)});
        return trace;
    }
    }
    return {};
}

const char* extensionOf(PictureFormat format)
{
    return format == PictureFormat::Svg ? ".svg" : ".pdf";
}

} // namespace

Q_DECLARE_METATYPE(TraceKind)
Q_DECLARE_METATYPE(PictureFormat)

class ChartVectorTest : public QObject
{
    Q_OBJECT

private slots:
    void traceIsPathsWhereThePngHasIt_data();
    void traceIsPathsWhereThePngHasIt();
    void headlessExportAsThePng_data();
    void headlessExportAsThePng();
    void spectrumIsPathsToo_data();
    void spectrumIsPathsToo();
    void anotherTraceIsToldApart();
    void millionSamplesStaySmall();
    void screenDrawingStaysAsItWas();
};

namespace {

void addKindsAndFormats()
{
    QTest::addColumn<TraceKind>("kind");
    QTest::addColumn<PictureFormat>("format");
    for (const auto& [kindName, kind] :
         {std::pair{"few points", TraceKind::FewPoints}, std::pair{"dense", TraceKind::Dense},
          std::pair{"list order", TraceKind::ListOrder}})
        for (const auto& [formatName, format] :
             {std::pair{"svg", PictureFormat::Svg}, std::pair{"pdf", PictureFormat::Pdf}})
            QTest::addRow("%s %s", kindName, formatName) << kind << format;
}

} // namespace

void ChartVectorTest::traceIsPathsWhereThePngHasIt_data()
{
    addKindsAndFormats();
}

// Drawn on the screen at one size, then made lower as a panel below it would: the saved
// picture has the plot as it is now, never what was kept from the larger one.
void ChartVectorTest::traceIsPathsWhereThePngHasIt()
{
    QFETCH(TraceKind, kind);
    QFETCH(PictureFormat, format);
    QTemporaryDir dir;
    ShownChart shown({820, 520});
    shown.load(traceOf(kind));
    shown.chart->replot(QCustomPlot::rpImmediateRefresh);
    shown.chart->setGeometry(0, 0, 820, 260);
    QTRY_COMPARE(shown.chart->axisRect()->rect().height() < 240, true);
    shown.chart->replot(QCustomPlot::rpImmediateRefresh);

    const QString png = dir.filePath(QStringLiteral("chart.png"));
    const QString vector = dir.filePath(QStringLiteral("chart") + extensionOf(format));
    QString reason;
    QVERIFY2(shown.chart->savePngFile(png, &reason), qPrintable(reason));
    QVERIFY2(writePlotPicture(*shown.chart, vector, shown.chart->size(), format, &reason),
             qPrintable(reason));
    const QString problems =
        vectortest::pictureProblems(vector, png, channel1, kind != TraceKind::FewPoints);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void ChartVectorTest::headlessExportAsThePng_data()
{
    addKindsAndFormats();
}

// As wavilo-export writes them.
void ChartVectorTest::headlessExportAsThePng()
{
    QFETCH(TraceKind, kind);
    QFETCH(PictureFormat, format);
    QTemporaryDir dir;
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    state.trace = traceOf(kind);
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    const QString vector = dir.filePath(QStringLiteral("chart") + extensionOf(format));
    QString reason;
    QVERIFY2(WaveChart::exportPng(state, png, QSize(900, 540), &reason), qPrintable(reason));
    QVERIFY2(WaveChart::exportPng(state, vector, QSize(900, 540), &reason, format),
             qPrintable(reason));
    const QString problems =
        vectortest::pictureProblems(vector, png, channel1, kind != TraceKind::FewPoints);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void ChartVectorTest::spectrumIsPathsToo_data()
{
    QTest::addColumn<PictureFormat>("format");
    QTest::newRow("svg") << PictureFormat::Svg;
    QTest::newRow("pdf") << PictureFormat::Pdf;
}

void ChartVectorTest::spectrumIsPathsToo()
{
    QFETCH(PictureFormat, format);
    QTemporaryDir dir;
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    state.trace = traceOf(TraceKind::Dense);
    state.TimeStep = 1.0;
    const QString png = dir.filePath(QStringLiteral("spectrum.png"));
    const QString vector = dir.filePath(QStringLiteral("spectrum") + extensionOf(format));
    QString reason;
    for (const auto& [file, as] : {std::pair{png, PictureFormat::Png}, std::pair{vector, format}})
        QVERIFY2(SpectrumView::exportPicture(state, wavedata::SpectrumWindow::Hann, file,
                                             QSize(900, 400), as, &reason),
                 qPrintable(reason));
    const QString problems = vectortest::pictureProblems(vector, png, spectrumBlue, true);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// The check above sees a trace out of place, and a shifted colour.
void ChartVectorTest::anotherTraceIsToldApart()
{
    QTemporaryDir dir;
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    state.trace = traceOf(TraceKind::Dense);
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    QVERIFY(WaveChart::exportPng(state, png, QSize(900, 540)));
    state.trace = charttest::sineTrace(300'000, 5);
    const QString svg = dir.filePath(QStringLiteral("other.svg"));
    QVERIFY(WaveChart::exportPng(state, svg, QSize(900, 540), nullptr, PictureFormat::Svg));
    QVERIFY(vectortest::pictureProblems(svg, png, channel1, true).startsWith("trace elsewhere"));
    state.seriesColour = {202, 166, 106};
    QVERIFY(WaveChart::exportPng(state, svg, QSize(900, 540), nullptr, PictureFormat::Svg));
    QVERIFY(vectortest::pictureProblems(svg, png, channel1, true).contains("colour is nowhere"));
}

// The columns a picture has, not the samples: a million of them as text would be some
// 15 MB.
void ChartVectorTest::millionSamplesStaySmall()
{
    QTemporaryDir dir;
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    state.trace = charttest::sineTrace(1'000'000, 50);
    for (std::size_t i = 0; i < state.trace.size(); ++i)
        state.trace.setY(i, state.trace.y(i) + static_cast<double>((i * 7919) % 200) - 100.0);
    for (const PictureFormat format : {PictureFormat::Svg, PictureFormat::Pdf}) {
        const QString file = dir.filePath(QStringLiteral("long") + extensionOf(format));
        QVERIFY(WaveChart::exportPng(state, file, QSize(1000, 600), nullptr, format));
        QVERIFY2(QFileInfo(file).size() < 300 * 1024,
                 qPrintable(QStringLiteral("%1 bytes").arg(QFileInfo(file).size())));
        QVERIFY(vectortest::embeddedImages(file).isEmpty());
    }
}

// A vector picture in between leaves the screen's drawing as it was.
void ChartVectorTest::screenDrawingStaysAsItWas()
{
    QTemporaryDir dir;
    for (const TraceKind kind : {TraceKind::Dense, TraceKind::ListOrder}) {
        ShownChart shown({700, 420});
        shown.load(traceOf(kind));
        shown.chart->replot(QCustomPlot::rpImmediateRefresh);
        const QImage before = shown.chart->grab().toImage();
        QVERIFY(writePlotPicture(*shown.chart, dir.filePath(QStringLiteral("c.svg")),
                                 QSize(500, 300), PictureFormat::Svg, nullptr));
        shown.chart->replot(QCustomPlot::rpImmediateRefresh);
        QCOMPARE(shown.chart->grab().toImage(), before);
    }
}

QObject* makeChartVectorTest()
{
    return new ChartVectorTest;
}

#include "chart_vector_test.moc"
