// SPDX-License-Identifier: GPL-3.0-or-later
// The chart pictures of --png and --png-dir, drawn by the viewer's own chart.
#pragma once

#include <QHash>
#include <QString>
#include <optional>

#include "export_options.h"
#include "export_report.h"

class PictureWriter
{
public:
    explicit PictureWriter(const ExportOptions& options);

    /// Where the picture of `file` goes: the --png name, or DIR/<base name>.png.
    QString pictureFileName(const QString& file) const;

    /// Draws the chart of a result that loaded with data. A picture that can't be written
    /// becomes the result's error; the others are not affected.
    void write(ExportResult& result);

private:
    std::optional<QString> makeFolder() const;

    const ExportOptions& m_options;
    // Picture name -> the input drawn into it, so that two inputs of the same base name
    // don't silently leave only the second picture.
    QHash<QString, QString> m_written;
};
