// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <filesystem>
#include <system_error>

#include "wave_chart.h"

namespace {

std::filesystem::path nativePath(const QString& name)
{
    const QByteArray bytes = QFile::encodeName(name);
    return std::filesystem::path(std::string(bytes.constData(), bytes.size()));
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists() &&
           first.canonicalFilePath() == second.canonicalFilePath();
}

} // namespace

PictureWriter::PictureWriter(const ExportOptions& options) : m_options(options) {}

QString PictureWriter::pictureFileName(const QString& file) const
{
    if (!m_options.png.isEmpty())
        return m_options.png;
    // Only the last extension goes, as the viewer's save proposes the name.
    return QDir(m_options.pngDir)
        .filePath(QFileInfo(file).completeBaseName() + QLatin1String(".png"));
}

std::optional<QString> PictureWriter::makeFolder() const
{
    if (m_options.pngDir.isEmpty())
        return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(nativePath(m_options.pngDir), error);
    if (error)
        return QStringLiteral("can't create the folder \"%1\": %2")
            .arg(m_options.pngDir, QString::fromStdString(error.message()));
    return std::nullopt;
}

void PictureWriter::write(ExportResult& result)
{
    if (!m_options.wantsPng())
        return;
    result.pngAsked = true;
    if (!result.ok())
        return;

    const QString fileName = pictureFileName(result.file);
    std::optional<QString> reason;
    const auto earlier = m_written.constFind(fileName);
    if (earlier != m_written.constEnd() && !sameFile(*earlier, result.file))
        reason = QStringLiteral("already written for \"%1\"").arg(*earlier);
    else if (sameFile(fileName, result.file))
        reason = QStringLiteral("it is the waveform file itself");
    else
        reason = makeFolder();

    if (!reason) {
        QString chartReason;
        try {
            if (WaveChart::exportPng(result.state, fileName, m_options.size, &chartReason)) {
                result.png = fileName;
                m_written.insert(fileName, result.file);
                return;
            }
        } catch (const std::exception& e) {
            // Out of memory for a large picture, say: only this file's picture fails.
            chartReason = QString::fromStdString(e.what());
        }
        reason = chartReason;
    }
    result.error = QStringLiteral("Unable to create file \"%1\": %2").arg(fileName, *reason);
}
