// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_writer.h"

#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "atomic_save.h"

#include "file_output.h"
#include "native_name.h"
#include "spectrum_view.h"
#include "wave_chart.h"

namespace {

// Writes the files asked for per input: chart pictures, sample tables and spectrum pictures.
// allFor makes one writer per requested kind, holding its report key, naming rule, extension and
// Draw callback. write() forms the name, lets refusal() check it, calls the callback and stores
// the name or the error in the ExportResult. Each writer remembers in m_written which input
// produced which file, so it must be kept across inputs. A failure makes the result's ok() false,
// so writers that run later on it write nothing.
const QString pngKey = QStringLiteral("png");
// write() compares its key with this one to send sample tables with a second trace to
// writeSamplePair.
const QString csvKey = QStringLiteral("csv");

// Compares the files on disk, not the spelling, so a relative and an absolute path to one file
// match. If the check fails, as when neither file exists, the answer is false and nothing is
// thrown.
bool sameFile(const QString& a, const QString& b)
{
    std::error_code error;
    return std::filesystem::equivalent(nativename::toPath(a), nativename::toPath(b), error);
}

// The returned callback captures copies, so it does not depend on the lifetime of options.
PictureWriter::Draw chartIn(PictureFormat format, const ExportOptions& options)
{
    const ChartText text = options.thumbnail ? ChartText::None : ChartText::Shown;
    return [format, size = options.size, text](ExportResult& result, const QString& fileName,
                                               QString* reason) {
        // If the second trace failed to load, the first is still drawn, alone.
        if (!result.second || !result.second->ok())
            return WaveChart::exportPng(result.state, fileName, size, reason, format, text,
                                        result.record);
        const SecondCurve second = secondCurveOf(result.second->state, result.second->record,
                                                 QFileInfo(result.second->file).fileName(),
                                                 QFileInfo(result.file).fileName());
        return WaveChart::exportPng(result.state, fileName, size, reason, format, text,
                                    result.record, &second);
    };
}

} // namespace

// The PNG names are two plain strings in the options; they are wrapped as an OutputRequest so that
// this kind runs through the same code as the others.
PictureWriter::PictureWriter(const ExportOptions& options)
    : PictureWriter(pngKey, OutputRequest{options.png, options.pngDir}, QStringLiteral(".png"),
                    chartIn(PictureFormat::Png, options))
{
}

PictureWriter::PictureWriter(const QString& key, const OutputRequest& request,
                             const QString& extension, Draw draw)
    : m_key(key), m_request(request), m_extension(extension), m_draw(std::move(draw))
{
}

// A kind that was not asked for gets no writer, and so no key in the report.
std::vector<PictureWriter> PictureWriter::allFor(const ExportOptions& options)
{
    std::vector<PictureWriter> writers;
    if (options.wantsPng())
        writers.emplace_back(options);
    if (options.svg.asked())
        writers.emplace_back(QStringLiteral("svg"), options.svg, QStringLiteral(".svg"),
                             chartIn(PictureFormat::Svg, options));
    if (options.pdf.asked())
        writers.emplace_back(QStringLiteral("pdf"), options.pdf, QStringLiteral(".pdf"),
                             chartIn(PictureFormat::Pdf, options));
    if (options.csv.asked())
        writers.emplace_back(csvKey, options.csv, QStringLiteral(".csv"),
                             [](ExportResult& result, const QString& fileName, QString* reason) {
                                 // Reached only without a second trace, since write() handles
                                 // pairs before it calls the callback.
                                 return writeSampleCsv(result.state.trace,
                                                       wavedata::SiScaleOf(result.state), fileName,
                                                       reason);
                             });
    if (options.spectrumPng.asked())
        writers.emplace_back(
            QStringLiteral("spectrumPng"), options.spectrumPng, QStringLiteral(".png"),
            [window = options.spectrumWindow,
             size = options.size](ExportResult& result, const QString& fileName, QString* reason) {
                // Works from the state and not from result.spectrum, so the picture does not need
                // the spectrum in the report.
                return SpectrumView::exportPicture(result.state, window, fileName, size,
                                                   PictureFormat::Png, reason);
            });
    return writers;
}

QString PictureWriter::pictureFileName(const QString& file) const
{
    return outputFileName(m_request, m_extension, file);
}

// Nullopt also when no folder was named. A folder that already exists is no error, so this can run
// again for each input.
std::optional<QString> PictureWriter::makeFolder() const
{
    if (m_request.dir.isEmpty())
        return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(nativename::toPath(m_request.dir), error);
    if (error)
        return QStringLiteral("can't create the folder \"%1\": %2")
            .arg(nativename::shown(m_request.dir), QString::fromStdString(error.message()));
    return std::nullopt;
}

// Called first with an empty name to note that the file was asked for, then with the real name
// once it is written. The second call replaces the first entry instead of adding another.
void PictureWriter::record(ExportResult& result, const QString& written) const
{
    if (m_key == pngKey) {
        result.pngAsked = true;
        result.png = written;
        return;
    }
    for (auto& [key, file] : result.outputs) {
        if (key == m_key) {
            file = written;
            return;
        }
    }
    result.outputs.emplace_back(m_key, written);
}

// Nullopt means that the file may be written. The folder is made last, so a name refused by the
// checks before it creates none.
std::optional<QString> PictureWriter::refusal(const ExportResult& result,
                                              const QString& fileName) const
{
    const auto earlier = m_written.constFind(fileName);
    // With one folder, a/x.csv and b/x.csv both lead to the same DIR/x.png, and the second is
    // refused. The same input given twice may write its file again.
    if (earlier != m_written.constEnd() && !sameFile(*earlier, result.file))
        return QStringLiteral("already written for \"%1\"").arg(nativename::shown(*earlier));
    // Guards the inputs: exporting x.csv as CSV into its own folder would otherwise overwrite the
    // waveform being read.
    if (sameFile(fileName, result.file) ||
        (result.second && sameFile(fileName, result.second->file)))
        return QStringLiteral("it is the waveform file itself");
    return makeFolder();
}

// Writes both traces into one file or into two, as samplePairNames decides. Both names are first
// noted as empty, so the report shows null for whatever is not written.
void PictureWriter::writeSamplePair(ExportResult& result)
{
    record(result, QString());
    result.secondOutputs = {{csvKey, QString()}};
    const ExportResult& second = *result.second;
    if (!result.ok() || !second.ok())
        return;
    const QString name = pictureFileName(result.file);
    const SampleColumn first = sampleColumnOf(result.state);
    const SampleColumn other = sampleColumnOf(second.state);
    const auto [together, firstName, secondName] = samplePairNames(first, other, name);
    // Both names are checked before either is written, so that a pair is written whole.
    for (const QString& file : together ? QStringList{name} : QStringList{firstName, secondName}) {
        // This also creates the folder, so it exists before the first write.
        if (const auto reason = refusal(result, file)) {
            result.error = unableToCreateText(nativename::shown(file), *reason);
            return;
        }
    }
    const auto failed = [&](const QString& file, const QString& reason) {
        result.error = unableToCreateText(nativename::shown(file), reason);
    };
    QString reason;
    try {
        if (together) {
            if (!writeSampleCsvPair(first, other, name, &reason))
                return failed(name, reason);
        } else {
            if (!writeSampleCsv(first.points, first.scale, firstName, &reason))
                return failed(firstName, reason);
            // Noted at once, because the second write can still fail; the report then names the
            // file that exists beside the error for the other.
            m_written.insert(firstName, result.file);
            record(result, firstName);
            if (!writeSampleCsv(other.points, other.scale, secondName, &reason))
                return failed(secondName, reason);
        }
    } catch (const std::exception& e) {
        // The exception does not say which file it struck, so the error names the common one.
        return failed(name, QString::fromStdString(e.what()));
    }
    // Both names are filed under the first input, which is what refusal() compares with.
    m_written.insert(firstName, result.file);
    m_written.insert(secondName, result.file);
    record(result, firstName);
    result.secondOutputs = {{csvKey, secondName}};
}

void PictureWriter::write(ExportResult& result)
{
    if (!m_request.asked())
        return;
    if (m_key == csvKey && result.second)
        return writeSamplePair(result);
    // Comes before the ok() check so that a failed load still reports the key, with null.
    record(result, QString());
    if (!result.ok())
        return;

    const QString fileName = pictureFileName(result.file);
    std::optional<QString> reason = refusal(result, fileName);

    if (!reason) {
        QString drawReason;
        try {
            if (m_draw(result, fileName, &drawReason)) {
                record(result, fileName);
                // Entered only after success, so a name whose write failed does not block a later
                // input.
                m_written.insert(fileName, result.file);
                return;
            }
        } catch (const std::exception& e) {
            // Out of memory for a large picture, say: only this file's picture fails.
            drawReason = QString::fromStdString(e.what());
        }
        // Set even if the callback left no text, so reason holds a value on every path to the line
        // below.
        reason = drawReason;
    }
    result.error = unableToCreateText(nativename::shown(fileName), *reason);
}
