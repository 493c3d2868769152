// SPDX-License-Identifier: GPL-3.0-or-later
// The files written beside the report: the chart pictures of --png, --svg and --pdf (and
// their -dir forms), the samples of --csv / --csv-dir and the spectrum of --spectrum-png,
// drawn by the viewer's own chart and written as the viewer writes them.
#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "export_options.h"
#include "export_report.h"

class PictureWriter
{
public:
    /// Writes `result` into `fileName`; false with `reason` when it could not.
    using Draw =
        std::function<bool(ExportResult& result, const QString& fileName, QString* reason)>;

    /// The chart as PNG (--png, --png-dir).
    explicit PictureWriter(const ExportOptions& options);
    /// Another kind: report key, what was asked, extension of the -dir names, how to write.
    PictureWriter(const QString& key, const OutputRequest& request, const QString& extension,
                  Draw draw);

    /// Every kind that `options` asks for, PNG first.
    static std::vector<PictureWriter> allFor(const ExportOptions& options);

    /// Where the file of `file` goes: the single name, or DIR/<base name><extension>.
    QString pictureFileName(const QString& file) const;

    /// Writes the file of a result that loaded with data. A file that can't be written
    /// becomes the result's error; the others are not affected.
    void write(ExportResult& result);

private:
    std::optional<QString> makeFolder() const;
    void record(ExportResult& result, const QString& written) const;
    /// Why `fileName` can't be written for `result`, or nothing.
    std::optional<QString> refusal(const ExportResult& result, const QString& fileName) const;
    /// --csv with --with: one file of both traces, or one file each.
    void writeSamplePair(ExportResult& result);

    QString m_key;
    OutputRequest m_request;
    QString m_extension;
    Draw m_draw;
    // File name -> the input written into it, so that two inputs of the same base name
    // don't silently leave only the second file.
    QHash<QString, QString> m_written;
};
