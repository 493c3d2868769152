// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_writer.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "file_output.h"
#include "native_name.h"
#include "spectrum_view.h"
#include "wave_chart.h"

namespace {

const QString pngKey = QStringLiteral("png");

bool sameFile(const QString& a, const QString& b)
{
    std::error_code error;
    return std::filesystem::equivalent(nativename::toPath(a), nativename::toPath(b), error);
}

PictureWriter::Draw chartIn(PictureFormat format, const ExportOptions& options)
{
    const ChartText text = options.thumbnail ? ChartText::None : ChartText::Shown;
    return [format, size = options.size, text](ExportResult& result, const QString& fileName,
                                               QString* reason) {
        return WaveChart::exportPng(result.state, fileName, size, reason, format, text,
                                    result.record);
    };
}

} // namespace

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
        writers.emplace_back(QStringLiteral("csv"), options.csv, QStringLiteral(".csv"),
                             [](ExportResult& result, const QString& fileName, QString* reason) {
                                 return writeSampleCsv(result.state.trace,
                                                       wavedata::SiScaleOf(result.state), fileName,
                                                       reason);
                             });
    if (options.spectrumPng.asked())
        writers.emplace_back(
            QStringLiteral("spectrumPng"), options.spectrumPng, QStringLiteral(".png"),
            [window = options.spectrumWindow,
             size = options.size](ExportResult& result, const QString& fileName, QString* reason) {
                return SpectrumView::exportPicture(result.state, window, fileName, size,
                                                   PictureFormat::Png, reason);
            });
    return writers;
}

QString PictureWriter::pictureFileName(const QString& file) const
{
    return outputFileName(m_request, m_extension, file);
}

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

void PictureWriter::write(ExportResult& result)
{
    if (!m_request.asked())
        return;
    record(result, QString());
    if (!result.ok())
        return;

    const QString fileName = pictureFileName(result.file);
    std::optional<QString> reason;
    const auto earlier = m_written.constFind(fileName);
    if (earlier != m_written.constEnd() && !sameFile(*earlier, result.file))
        reason = QStringLiteral("already written for \"%1\"").arg(nativename::shown(*earlier));
    else if (sameFile(fileName, result.file))
        reason = QStringLiteral("it is the waveform file itself");
    else
        reason = makeFolder();

    if (!reason) {
        QString drawReason;
        try {
            if (m_draw(result, fileName, &drawReason)) {
                record(result, fileName);
                m_written.insert(fileName, result.file);
                return;
            }
        } catch (const std::exception& e) {
            // Out of memory for a large picture, say: only this file's picture fails.
            drawReason = QString::fromStdString(e.what());
        }
        reason = drawReason;
    }
    result.error = unableToCreateText(nativename::shown(fileName), *reason);
}
