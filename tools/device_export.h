// SPDX-License-Identifier: GPL-3.0-or-later
// wavilo-export --device: frames of the connected instrument read by the live view's own
// loop (instrument::FrameReader, here without a thread), each channel shown and saved as the
// window shows and saves it.
#pragma once

#include <QByteArray>

#include <functional>

#include "export_options.h"
#include "instrument/device.h"

struct ExportStreams
{
    std::function<void(const QByteArray&)> out;
    std::function<void(const QByteArray&)> err;
};

/// Opens the instrument through `opener`, reads `options.frames` frames and writes what
/// `options` asks for. Returns the exit status: 0 when every frame was read and written, 1
/// when the instrument could not be opened, the link was lost or a file not written.
int exportFromDevice(const ExportOptions& options, const instrument::Opener& opener,
                     const ExportStreams& streams);
