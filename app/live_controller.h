// SPDX-License-Identifier: GPL-3.0-or-later
// The live view from the instrument inside the window: its strip above the chart (the
// instrument, run status, timebase and channels, frame rate, Aufnehmen, Speichern, Beenden)
// and where its frames go: the first shown channel into the window's display state as the
// first trace, CH2 beside it as the second trace. A frame is read as the instrument's own
// file is, but it is no file: it is never copied, and the window's settings (copy switch and
// folder, the dialogs' folders) stay as they are.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "instrument/device.h"
#include "live_link.h"
#include "wavedata/display_state.h"
#include "wavedata/record.h"

class DialogSeam;
class QAction;
class QLabel;
class QPushButton;
class QThread;
class QToolButton;
class QWidget;
class SecondTrace;
class WaveChart;

class LiveController : public QObject
{
    Q_OBJECT

public:
    /// Writes `state` (the window's first trace) and `second`, sets `chart`'s view; all of
    /// them and `dialogs` outlive it. The strip is made as a child of `window`.
    LiveController(wavedata::DisplayState& state, SecondTrace& second, WaveChart& chart,
                   DialogSeam& dialogs, QWidget* window);
    /// Waits a little for the link's thread to close the instrument.
    ~LiveController() override;

    /// `liveStrip`, shown while the live view is open.
    QWidget* strip() const { return m_strip; }
    /// "Aufnehmen" (Space): to be added to the window, so that its key works there.
    QAction* freezeAction() const { return m_freeze; }
    void setOpener(instrument::Opener opener) { m_opener = std::move(opener); }

    /// Opens the live view, or tries the instrument again when its link ended.
    void start();
    /// "Beenden": closes the link and the strip; the last frame stays on the chart.
    void end();
    /// A file takes the place of the live frames.
    void yieldToFile();

    bool isOpen() const { return m_open; }
    bool frozen() const;
    /// The frame the chart shows: the frozen one while frozen, else the latest.
    const LiveFrame* shownFrame() const { return m_shown.get(); }
    /// "Speichern": each channel of the shown frame as the instrument's waveform file, in a
    /// folder the user picks, under a name with the frame's time.
    void save();

signals:
    /// The live view opens: the window shows its chart, without a second trace.
    void opening();
    /// The first trace's points are about to go: whoever reads them lets go now.
    void firstReplacing();
    /// The window's display state holds a frame's first channel, indexed by `record`,
    /// named `name`; `fresh`: the first frame, or the instrument's settings changed.
    void firstReplaced(std::shared_ptr<const wavedata::Record> record, const QString& name,
                       bool fresh);
    /// A frame is in place, both of its traces: what follows them can look now.
    void frameShown();
    /// Whether the traces shown are live frames, whose values are the screen's columns.
    void screenResolution(bool live);

private:
    void buildStrip(QWidget* window);
    void startLink();
    void stopLink();
    void opened(const QString& device);
    void openFailed(const QString& message);
    void frameArrived(LiveFramePtr frame);
    void show(LiveFramePtr frame);
    /// The frame's first channel into the display state.
    void showFirst(LiveChannel& channel, bool fresh);
    /// The chart's view over the instrument's screen: 12 divisions, 8 of each channel.
    void showScreenExtent(const LiveFrame& frame);
    void showStatus();
    void showMessage(const QString& message);
    void showRate(double framesPerSecond);

    wavedata::DisplayState& m_state;
    SecondTrace& m_second;
    WaveChart& m_chart;
    DialogSeam& m_dialogs;
    instrument::Opener m_opener;
    const LiveOptions m_options;
    LiveLink* m_link = nullptr;
    QPointer<QThread> m_retiring; // the last link's thread, while it closes the instrument
    bool m_open = false;
    bool m_screenResolution = false;
    LiveFramePtr m_shown;
    QString m_saveFolder; // this run's; the window's stored folders stay its own

    QWidget* m_strip = nullptr;
    QLabel* m_device = nullptr;
    QLabel* m_run = nullptr;
    QLabel* m_settings = nullptr;
    QLabel* m_rate = nullptr;
    QLabel* m_message = nullptr;
    QAction* m_freeze = nullptr;
    QToolButton* m_freezeButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_endButton = nullptr;
};
