// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_controller.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <utility>

#include "atomic_save.h"
#include "dialog_seam.h"
#include "file_output.h"
#include "live_text.h"
#include "native_name.h"
#include "second_trace.h"
#include "texts.h"
#include "wave_chart.h"
#include "wavedata/sample_export.h"
#include "wavedata/wave_file_name.h"

namespace {

QString text(const char* resource)
{
    return QString::fromUtf8(resource);
}

// How long closing the window waits for the instrument to be let go.
constexpr std::chrono::milliseconds closingWait{3000};
// The instrument's screen: 8 divisions of 25 counts around the centre line.
constexpr double screenCounts = 100.0;
constexpr double screenDivisions = 12.0;

// "500 µs", "200 mV", "2 V": three digits at most, with the prefix that keeps 1 to 999.
QString withPrefix(double value, const char* unit)
{
    // Ordered from large to small, so the first factor not above the value wins: 0.0005 fails at
    // 1e-3, passes at 1e-6 and reads 500 with the micro prefix. The comparison uses the absolute
    // value, so a negative number gets the same prefix as its positive twin. The last entry takes
    // whatever is left, zero included, and the return after the loop is not reached.
    static constexpr std::array<std::pair<double, const char*>, 5> prefixes = {{
        {1e3, "k"},
        {1.0, ""},
        {1e-3, "m"},
        {1e-6, "\u00b5"},
        {1e-9, "n"},
    }};
    for (const auto& [factor, prefix] : prefixes) {
        if (std::abs(value) >= factor || factor == prefixes.back().first)
            return QStringLiteral("%1 %2%3").arg(QString::number(value / factor, 'g', 3),
                                                 QString::fromUtf8(prefix),
                                                 QString::fromUtf8(unit));
    }
    return QString();
}

QString channelSettingsText(const instrument::ChannelSettings& settings)
{
    // The first arg() fills %1 alone, the second fills %2 and %3 together: channel 1 with 0.5 V
    // and probe 10 gives "CH1 500 mV/div 10X".
    return QStringLiteral("CH%1 %2/div %3X")
        .arg(settings.number)
        .arg(withPrefix(settings.scaleVolts, "V"), QString::number(settings.probe, 'g', 4));
}

// Another view is needed when the screen's scale or the channels on it changed.
bool sameScreen(const instrument::Frame& a, const instrument::Frame& b)
{
    // Exact comparison of doubles is enough here: these are settings reported by the instrument,
    // not results of arithmetic. The sizes must be found equal before the loop, which indexes both
    // frames with the same i.
    if (a.head.timebaseSeconds != b.head.timebaseSeconds ||
        a.head.horizontalOffset != b.head.horizontalOffset ||
        a.channels.size() != b.channels.size())
        return false;
    for (std::size_t i = 0; i < a.channels.size(); ++i) {
        const instrument::ChannelSettings& x = a.channels[i].screen.settings;
        const instrument::ChannelSettings& y = b.channels[i].screen.settings;
        if (x.number != y.number || x.scaleVolts != y.scaleVolts || x.probe != y.probe ||
            x.offset != y.offset)
            return false;
    }
    return true;
}

// The range of voltages the screen covers, in the display's unit. The offset is in counts and is
// taken off both edges, so it shifts the range without changing its height. With 25 counts per
// division, 1 V/div, probe 10 and volts as the unit, a count is 0.4 V: offset 0 gives -40 to 40,
// offset 25 gives -50 to 30.
QCPRange screenVolts(const instrument::ChannelSettings& settings, double unitsPerVolt)
{
    const double voltsPerCount =
        settings.scaleVolts * settings.probe / instrument::countsPerDivision * unitsPerVolt;
    return QCPRange((-screenCounts - settings.offset) * voltsPerCount,
                    (screenCounts - settings.offset) * voltsPerCount);
}

QString traceName(int channel)
{
    return QString::fromStdString(livetext::traceName(channel));
}

} // namespace

LiveController::LiveController(wavedata::DisplayState& state, SecondTrace& second, WaveChart& chart,
                               DialogSeam& dialogs, QWidget* window)
    : QObject(window), m_state(state), m_second(second), m_chart(chart), m_dialogs(dialogs)
{
    buildStrip(window);
}

LiveController::~LiveController()
{
    // The link is asked to stop before the wait, otherwise the wait would run to its limit. A
    // thread left over from an earlier link may still be closing the instrument, so it gets the
    // same limit; m_retiring is null once that thread object is gone.
    if (m_link) {
        m_link->stop();
        m_link->waitStopped(closingWait);
    }
    if (m_retiring)
        m_retiring->wait(QDeadlineTimer(closingWait.count()));
}

void LiveController::buildStrip(QWidget* window)
{
    m_strip = new QWidget(window);
    m_strip->setObjectName(QStringLiteral("liveStrip"));
    m_strip->setAutoFillBackground(true);
    auto* rows = new QVBoxLayout(m_strip);
    rows->setContentsMargins(6, 2, 6, 2);
    rows->setSpacing(2);
    auto* row = new QHBoxLayout;
    const auto makeLabel = [this](const char* name) {
        auto* label = new QLabel(m_strip);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    m_device = makeLabel("lblLiveDevice");
    QFont bold = m_device->font();
    bold.setBold(true);
    m_device->setFont(bold);
    m_run = makeLabel("lblLiveRun");
    m_settings = makeLabel("lblLiveSettings");
    // Timebase and both channels' settings are long: on a line of their own, wrapped where the
    // window is narrow (large fonts, a scaled desktop) rather than cut.
    m_settings->setWordWrap(true);
    m_rate = makeLabel("lblLiveRate");
    m_message = makeLabel("lblLiveMessage");
    m_message->setWordWrap(true);
    m_message->hide();

    // One action drives both the key and the button. It stays disabled until show() has put a
    // frame in place, because there is nothing to freeze before that.
    m_freeze = new QAction(text(texts::caplivefreeze), this);
    m_freeze->setObjectName(QStringLiteral("actLiveFreeze"));
    m_freeze->setCheckable(true);
    m_freeze->setShortcut(QKeySequence(Qt::Key_Space));
    m_freeze->setShortcutContext(Qt::WindowShortcut);
    m_freeze->setToolTip(text(texts::hntlivefreeze));
    m_freeze->setEnabled(false);
    // Toggling rewrites the run status at once, so the frozen mark does not wait for the next
    // frame, which would not be shown while frozen anyway.
    connect(m_freeze, &QAction::toggled, this, &LiveController::showStatus);
    m_freezeButton = new QToolButton(m_strip);
    m_freezeButton->setObjectName(QStringLiteral("btnLiveFreeze"));
    m_freezeButton->setDefaultAction(m_freeze);
    m_saveButton = new QPushButton(text(texts::caplivesave), m_strip);
    m_saveButton->setObjectName(QStringLiteral("btnLiveSave"));
    m_saveButton->setToolTip(text(texts::hntlivesave));
    m_saveButton->setEnabled(false);
    connect(m_saveButton, &QPushButton::clicked, this, &LiveController::save);
    m_endButton = new QPushButton(text(texts::capliveend), m_strip);
    m_endButton->setObjectName(QStringLiteral("btnLiveEnd"));
    m_endButton->setToolTip(text(texts::hntliveend));
    connect(m_endButton, &QPushButton::clicked, this, &LiveController::end);

    // The instrument and the buttons on the first line, what it shows on the second: in a
    // narrow window (the panels open, large fonts) nothing is cut.
    m_device->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_device, 1);
    row->addSpacing(12);
    row->addWidget(m_freezeButton);
    row->addWidget(m_saveButton);
    row->addWidget(m_endButton);
    rows->addLayout(row);
    auto* shown = new QHBoxLayout;
    shown->addWidget(m_run);
    shown->addSpacing(12);
    shown->addWidget(m_rate);
    shown->addSpacing(12);
    shown->addWidget(m_settings, 1);
    rows->addLayout(shown);
    rows->addWidget(m_message);
    m_strip->hide();
}

bool LiveController::frozen() const
{
    return m_freeze->isChecked();
}

void LiveController::start()
{
    // A live link makes a second call harmless. After a failed opening m_link is null while the
    // strip is still open, so the same call then serves as the retry.
    if (m_link)
        return;
    m_open = true;
    // Without a shown frame the next one counts as fresh in show(), which sets the axes to the
    // instrument's screen again.
    m_shown.reset();
    m_strip->show();
    emit opening();
    for (QLabel* label : {m_device, m_run, m_settings, m_rate})
        label->clear();
    // Stays until opened() clears it or openFailed() replaces it.
    showMessage(text(texts::rsliveconnecting));
    startLink();
}

void LiveController::startLink()
{
    // The instrument is free only once the last link's thread has let it go.
    if (m_retiring && m_retiring->isRunning()) {
        // The wait is left to the event loop, so the window stays usable. By the time the thread
        // ends the user may have closed the view, hence the test of m_open. Several calls of
        // start() may each have left a connection here: the first to run makes the link, and the
        // others find m_link set.
        connect(
            m_retiring, &QThread::finished, this,
            [this] {
                if (m_open && !m_link)
                    startLink();
            },
            Qt::SingleShotConnection);
        m_link = nullptr;
        return;
    }
    m_link = new LiveLink(m_opener, m_options, this);
    connect(m_link, &LiveLink::opened, this, &LiveController::opened);
    connect(m_link, &LiveLink::openFailed, this, &LiveController::openFailed);
    connect(m_link, &LiveLink::frameReady, this, &LiveController::frameArrived);
    connect(m_link, &LiveLink::linkLost, this, &LiveController::showMessage);
    connect(m_link, &LiveLink::frameUnreadable, this, &LiveController::showMessage);
    connect(m_link, &LiveLink::linkBack, this, [this] { showMessage(QString()); });
    m_link->start();
}

void LiveController::stopLink()
{
    if (!m_link)
        return;
    // Remembered before m_link is dropped, since startLink() and the destructor both have to know
    // whether this thread still holds the instrument.
    m_retiring = m_link->thread();
    // A frame it still has queued goes nowhere.
    disconnect(m_link, nullptr, this, nullptr);
    m_link->stop();
    // Perhaps inside one of its signals: it goes once that has returned.
    m_link->deleteLater();
    m_link = nullptr;
}

void LiveController::end()
{
    // The link goes first, so no frame can arrive and enable the buttons again while the strip is
    // being closed.
    stopLink();
    if (!m_open)
        return;
    m_open = false;
    // Unchecking emits toggled and so runs showStatus(), which can still use m_shown. That frame
    // is kept on purpose: its traces remain on the chart, and the next start() or yieldToFile()
    // drops it.
    m_freeze->setChecked(false);
    m_freeze->setEnabled(false);
    m_saveButton->setEnabled(false);
    m_strip->hide();
}

void LiveController::yieldToFile()
{
    end();
    m_shown.reset();
    // The exchange makes the signal one of changes only: it goes out if live frames were on the
    // chart, and a second file opened afterwards does not repeat it.
    if (std::exchange(m_screenResolution, false))
        emit screenResolution(false);
}

void LiveController::opened(const QString& device)
{
    m_device->setText(device);
    showMessage(QString());
}

void LiveController::openFailed(const QString& message)
{
    // Only the link goes. m_open and the strip stay, so that the message can be read and start()
    // can try again.
    stopLink();
    showMessage(message);
}

void LiveController::frameArrived(LiveFramePtr frame)
{
    // The rate is updated even while frozen, which shows that the link is still running. The frame
    // itself is then dropped, so m_shown remains the one on the chart and the one save() writes.
    showRate(frame->framesPerSecond);
    if (!frozen())
        show(std::move(frame));
}

void LiveController::show(LiveFramePtr frame)
{
    if (!frame->channels.empty()) {
        // Compared with the previous frame, so this has to come before m_shown is replaced at the
        // end. A frame that is not fresh leaves the axes alone, and with them any zoom the user
        // has made.
        const bool fresh = !m_shown || !sameScreen(m_shown->frame, frame->frame);
        // Both traces and the axes change under one hold, so the chart is not drawn with the first
        // trace of one frame beside the second of another. Each hold needs its resumeRedraw().
        m_chart.holdRedraw();
        showFirst(frame->channels.front(), fresh);
        if (frame->channels.size() > 1) {
            LiveChannel& second = frame->channels[1];
            m_second.showFrame(std::move(second.state), second.record, traceName(second.number));
        } else {
            m_second.close();
        }
        // Needs both traces in place: the extent uses the units of m_state, which showFirst() has
        // just set, and asks the chart about the second trace's axis.
        if (fresh)
            showScreenExtent(*frame);
        m_chart.resumeRedraw();
        // The chart and the second trace hold the records now, of points that moved there.
        for (LiveChannel& channel : frame->channels)
            channel.record.reset();
        if (!std::exchange(m_screenResolution, true))
            emit screenResolution(true);
        emit frameShown();
    }
    // A frame without channels also gets here: it leaves the chart alone but updates the status,
    // and save() returns early for it. The next frame with channels then differs in their number
    // and is fresh. The states have been moved out of the kept frame, but the file texts save()
    // needs are still in it.
    m_shown = std::move(frame);
    m_freeze->setEnabled(true);
    m_saveButton->setEnabled(true);
    showStatus();
}

void LiveController::showFirst(LiveChannel& channel, bool fresh)
{
    // Taken out of the frame rather than copied. The record reads the trace's points in place and
    // stays valid through the move.
    wavedata::DisplayState next = std::move(channel.state);
    // The window's own settings and what the user placed stay; a frame has no file to read
    // again with another attenuation.
    next.copySwitch = m_state.copySwitch;
    next.copyFolder = m_state.copyFolder;
    next.copyPanelVisible = m_state.copyPanelVisible;
    next.attenuationSelectable = false;
    // A reference line belongs to the scale it was placed on, so it is carried over only while the
    // screen's settings are the same.
    if (!fresh)
        next.referenceLine = m_state.referenceLine;
    // Has to come before the exchange: whoever reads the points of m_state must let go while they
    // are still there.
    emit firstReplacing();
    // The old points stay until the chart has let go of them.
    const wavedata::DisplayState old = std::exchange(m_state, std::move(next));
    // `old` is destroyed when this function returns, so slots called directly here can still
    // switch from the old points to the new ones.
    emit firstReplaced(channel.record, traceName(channel.number), fresh);
}

void LiveController::showScreenExtent(const LiveFrame& frame)
{
    // A unit without a known factor falls back to 1, which leaves the axis in seconds or volts.
    const double unitsPerSecond = wavedata::UnitsPerSiUnit(m_state.timeUnit).value_or(1.0);
    const double unitsPerVolt = wavedata::UnitsPerSiUnit(m_state.voltUnit).value_or(1.0);
    // front() needs at least one channel. show() has checked that on the list made by
    // liveChannels(), which has one entry for each channel of this frame.
    QCPRange volts = screenVolts(frame.frame.channels.front().screen.settings, unitsPerVolt);
    // On a shared axis the range grows to hold both screens: -4 to 4 and -10 to 2 become -10 to 4.
    // With an axis of its own the second trace has no say in this one.
    if (frame.frame.channels.size() > 1 && !m_chart.secondHasOwnAxis())
        volts.expand(screenVolts(frame.frame.channels[1].screen.settings, unitsPerVolt));
    m_chart.yAxis->setRange(volts);
    // Time starts at 0 on the left edge: 500 µs/div shown in milliseconds gives 12 * 0.0005 *
    // 1000, so 0 to 6.
    m_chart.xAxis->setRange(0.0,
                            screenDivisions * frame.frame.head.timebaseSeconds * unitsPerSecond);
}

void LiveController::showStatus()
{
    // Freezing can be toggled with no frame there, as the action outlives the view.
    if (!m_shown)
        return;
    const instrument::ScreenHead& head = m_shown->frame.head;
    QString run = QString::fromStdString(livetext::runStatus(head.runStatus));
    if (frozen())
        run += QStringLiteral(" \u2013 ") + text(texts::rslivefrozen);
    m_run->setText(run);
    QStringList settings{withPrefix(head.timebaseSeconds, "s/div")};
    for (const instrument::ChannelFrame& channel : m_shown->frame.channels)
        settings.append(channelSettingsText(channel.screen.settings));
    m_settings->setText(settings.join(QStringLiteral("   ")));
}

void LiveController::showRate(double framesPerSecond)
{
    m_rate->setText(text(texts::rsliverate).arg(QString::number(framesPerSecond, 'f', 1)));
}

void LiveController::showMessage(const QString& message)
{
    m_message->setText(message);
    // An empty text hides the line, so passing an empty string is how opened() and the link's
    // return clear a message.
    m_message->setVisible(!message.isEmpty());
}

void LiveController::save()
{
    if (!m_shown || m_shown->channels.empty())
        return;
    // Kept while frozen and while the dialog is open: the frame the user saw.
    const LiveFramePtr frame = m_shown;
    // Starts at the folder picked last in this run, or the home folder the first time. An empty
    // answer means the user cancelled, and m_saveFolder then keeps its value.
    const QString folder = m_dialogs.existingDirectory(
        text(texts::caplivesavedlg), m_saveFolder.isEmpty() ? QDir::homePath() : m_saveFolder);
    if (folder.isEmpty())
        return;
    m_saveFolder = folder;
    QStringList written;
    for (const LiveChannel& channel : frame->channels) {
        // The channels share the frame's time, so the suffix is what keeps their names apart: _CH1
        // and _CH2.
        const std::filesystem::path path = wavedata::WaveFileName(
            nativename::toPath(folder), frame->capturedAt, "_CH" + std::to_string(channel.number));
        const QString name = nativename::fromNative(QByteArray::fromStdString(path.native()));
        QString reason;
        // The first failure ends the loop with an error and no success message. A file already
        // written for an earlier channel stays in the folder.
        if (!saveAtomically(name, QByteArray::fromStdString(channel.fileText), &reason)) {
            m_dialogs.showError(unableToCreateText(nativename::shown(name), reason));
            return;
        }
        written.append(nativename::shown(
            nativename::fromNative(QByteArray::fromStdString(path.filename().native()))));
    }
    showMessage(text(texts::rslivesaved).arg(written.join(QStringLiteral(", "))));
}
