// SPDX-License-Identifier: GPL-3.0-or-later
#include "second_trace.h"

#include <utility>

#include "core_text.h"
#include "native_name.h"
#include "wave_chart.h"

namespace {

// The window's busy cursor, redraw hold and progress; the trace's own updates and zoom are
// the window's to do once the trace is in place.
class ForwardedView : public wavedata::ViewOperations
{
public:
    explicit ForwardedView(wavedata::ViewOperations& outer) : m_outer(outer) {}
    void showBusyCursor() override { m_outer.showBusyCursor(); }
    void removeBusyCursor() override { m_outer.removeBusyCursor(); }
    void holdRedraw() override { m_outer.holdRedraw(); }
    void resumeRedraw() override { m_outer.resumeRedraw(); }
    // The outer view's answer goes back unchanged, so it decides whether the load goes on.
    bool progress(std::uint64_t done, std::uint64_t total) override
    {
        return m_outer.progress(done, total);
    }

private:
    wavedata::ViewOperations& m_outer;
};

} // namespace

SecondTrace::SecondTrace(QObject* parent)
    : QObject(parent), m_record(std::make_shared<const wavedata::Record>())
{
    wavedata::InitDisplayState(m_state);
}

SecondTrace::~SecondTrace() = default;

bool SecondTrace::read(const QString& fileName, int attenuation, wavedata::ViewOperations& view)
{
    // Reading into a local state keeps the members untouched while ReadCSVFile can still throw or
    // deliver no samples.
    wavedata::DisplayState loaded;
    wavedata::InitDisplayState(loaded);
    loaded.copySwitch = false;
    ForwardedView forwarded(view);
    wavedata::ReadCSVFile(loaded, nativename::toPath(fileName), attenuation, forwarded);
    if (loaded.trace.empty())
        return false;
    emit aboutToChange();
    // The old index goes before the points it describes. The new one is built only after the move,
    // from the points in their final place in m_state.
    m_record = std::make_shared<const wavedata::Record>();
    m_state = std::move(loaded);
    m_record = wavedata::Record::Build(m_state.trace);
    m_fileName = fileName;
    m_attenuation = attenuation;
    m_open = true;
    m_live = false;
    emit changed();
    return true;
}

void SecondTrace::close()
{
    // Closing when nothing is open emits no signals.
    if (!m_open)
        return;
    emit aboutToChange();
    m_open = false;
    m_record = std::make_shared<const wavedata::Record>();
    m_state = wavedata::DisplayState();
    wavedata::InitDisplayState(m_state);
    m_fileName.clear();
    m_attenuation = 1;
    m_live = false;
    emit changed();
}

void SecondTrace::showFrame(wavedata::DisplayState state,
                            std::shared_ptr<const wavedata::Record> record, const QString& name)
{
    state.copySwitch = false;
    state.attenuationSelectable = false;
    // A file that bears the channel's name does not match, because read() clears m_live; the frame
    // then goes through the full change below.
    if (m_open && m_live && m_fileName == name) {
        // The previous points and their index move into locals that live until the return, so
        // slots called directly by pointsReplaced() can still read them.
        const wavedata::DisplayState old = std::exchange(m_state, std::move(state));
        const std::shared_ptr<const wavedata::Record> oldRecord =
            std::exchange(m_record, std::move(record));
        emit pointsReplaced();
        return;
    }
    emit aboutToChange();
    m_record = std::make_shared<const wavedata::Record>();
    m_state = std::move(state);
    m_record = std::move(record);
    m_fileName = name;
    // A later read() sets its own factor; a frame is shown with its samples as they came.
    m_attenuation = 1;
    m_open = true;
    m_live = true;
    emit changed();
}

SecondCurve SecondTrace::curve(const QString& name, const QString& firstName) const
{
    return secondCurveOf(m_state, m_record, name, firstName);
}
