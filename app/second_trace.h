// SPDX-License-Identifier: GPL-3.0-or-later
// A second waveform beside the window's own: its display state, its record, its file and
// the attenuation it was read with. It never writes copies and never touches the first
// trace's state; a load that fails or is cancelled leaves it as it was.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"
#include "wavedata/record.h"

struct SecondCurve;

class SecondTrace : public QObject
{
    Q_OBJECT

public:
    explicit SecondTrace(QObject* parent = nullptr);
    ~SecondTrace() override;

    /// Reads `fileName` with the samples times `attenuation` (1, 10 or 100) and, once it
    /// has loaded, puts it in place of the second trace shown before. `view` gets the busy
    /// cursor, the redraw hold and the progress; the chart is told through the signals.
    /// Throws as wavedata::ReadCSVFile, the second trace then unchanged; a file that gave no
    /// samples (not a waveform) changes nothing either and returns false.
    bool read(const QString& fileName, int attenuation, wavedata::ViewOperations& view);
    /// No second trace any more.
    void close();
    /// A live frame's channel, read into `state` and indexed by `record`, as the second
    /// trace. The same channel again replaces its points in place (pointsReplaced); another
    /// one, or one after a file, is a new second trace (aboutToChange, changed).
    void showFrame(wavedata::DisplayState state, std::shared_ptr<const wavedata::Record> record,
                   const QString& name);

    bool isOpen() const { return m_open; }
    const QString& fileName() const { return m_fileName; }
    int attenuation() const { return m_attenuation; }
    /// It came from the instrument: no file to read again.
    bool isLive() const { return m_live; }
    const wavedata::DisplayState& state() const { return m_state; }
    /// The index of the second trace's points; empty while none is open.
    const std::shared_ptr<const wavedata::Record>& record() const { return m_record; }
    /// The chart's description of it; `name` as the legend shows it, `firstName` the first's.
    SecondCurve curve(const QString& name, const QString& firstName) const;

signals:
    /// Its points are about to go: whoever reads them (the chart) lets go now.
    void aboutToChange();
    /// Opened, re-read or closed.
    void changed();
    /// A live frame's points took the place of the last frame's, which stay readable until
    /// this returns.
    void pointsReplaced();

private:
    wavedata::DisplayState m_state;
    std::shared_ptr<const wavedata::Record> m_record;
    QString m_fileName;
    int m_attenuation = 1;
    bool m_open = false;
    bool m_live = false;
};
