// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/scripted_instrument.h"

#include <algorithm>

namespace instrument::scripted {

namespace {

// Plays the instrument's side of the wire for tests. write() finds the command in the command
// table, takes its next scripted reply or else the standing answer, and queues it in m_pending
// with the time it becomes ready; read() hands out the front of that queue in pieces and moves
// m_now to that time. Writing takes no time on this clock. A successful reopen() empties the queue
// but keeps scripts, answers and the log of received commands.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

} // namespace

std::vector<std::uint8_t> binaryReply(std::span<const std::uint8_t> payload)
{
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::vector<std::uint8_t> wire(4 + payload.size());
    // Lowest byte first: a payload of 600 bytes starts with 58 02 00 00.
    for (int i = 0; i < 4; ++i)
        wire[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    std::copy(payload.begin(), payload.end(), wire.begin() + 4);
    return wire;
}

std::vector<std::uint8_t> binaryReply(std::string_view payload)
{
    // The temporary vector selects the span overload, so this does not call itself, and it lives
    // until that call has copied the bytes.
    return binaryReply(bytesOf(payload));
}

std::vector<std::uint8_t> textReply(std::string_view line)
{
    auto wire = bytesOf(line);
    wire.push_back('\n');
    return wire;
}

std::string headFixture()
{
    return R"({"TIMEBASE":{"SCALE":"500us","HOFFSET":0},)"
           R"("SAMPLE":{"FULLSCREEN":600,"SLOWMOVE":-1,"DATALEN":600,"SAMPLERATE":"500KSa/s",)"
           R"("TYPE":"SAMPle","DEPMEM":"4K"},)"
           R"("CHANNEL":[{"NAME":"CH1","DISPLAY":"ON","COUPLING":"AC","PROBE":"10X",)"
           R"("SCALE":"200mV","OFFSET":11,"FREQUENCE":1000.00000},)"
           R"({"NAME":"CH2","DISPLAY":"ON","COUPLING":"DC","PROBE":"1X","SCALE":"2.00V",)"
           R"("OFFSET":-82,"FREQUENCE":0.0}],)"
           R"("DATATYPE":"SCREEN","RUNSTATUS":"TRIG","IDN":"owon_v1.2","MODEL":"HDS242_1",)"
           R"("Trig":{"Mode":"SINGle","Type":"Edge","Items":{"Channel":"CH1","Level":"80.0mV",)"
           R"("Edge":"RISE","Coupling":"DC","Sweep":"AUTO"}}})";
}

std::vector<std::uint8_t> squareWaveScreen()
{
    // 50 columns per period: high for 25, low for 25; the last column of each half holds
    // the step.
    std::vector<std::uint8_t> bytes;
    for (int c = 0; c < 300; ++c) {
        const bool high = c % 50 < 25;
        // Columns 0 to 23 give (32, 31), column 24 (32, -8), columns 25 to 48 (-7, -8) and column
        // 49 (32, -8) again. The 300 columns hold six whole periods.
        const bool edge = c % 25 == 24;
        const int top = high || edge ? 32 : -7;
        const int bottom = !high || edge ? -8 : 31;
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(top)));
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(bottom)));
    }
    return bytes;
}

ScriptedInstrument::ScriptedInstrument()
{
    using enum Command;
    m_answers[Identify] = textReply("OWON,HDS242,2219004,V3.0.1");
    m_answers[Model] = textReply("HDS242_1");
    m_answers[ScreenHead] = binaryReply(headFixture());
    m_answers[ScreenCh1] = binaryReply(squareWaveScreen());
    m_answers[ScreenCh2] = binaryReply(std::vector<std::uint8_t>(600, 0x9C));
    for (int channel : {1, 2}) {
        m_answers[measureCommand(channel, MeasureItem::Max)] = textReply("Ma=1.640V");
        m_answers[measureCommand(channel, MeasureItem::Min)] = textReply("Mi=-1.640V");
        m_answers[measureCommand(channel, MeasureItem::PeakToPeak)] = textReply("Vpp=3.280V");
        m_answers[measureCommand(channel, MeasureItem::Amplitude)] = textReply("Va=3.200V");
        m_answers[measureCommand(channel, MeasureItem::Average)] = textReply("V=4.800mV");
        m_answers[measureCommand(channel, MeasureItem::Period)] = textReply("T=1000.0us");
        m_answers[measureCommand(channel, MeasureItem::Frequency)] = textReply("F=1.000kHz");
    }
}

// Replies scripted for the same command are used up in the order they were added, one per write().
void ScriptedInstrument::script(Command command, ScriptedReply reply)
{
    m_scripts[command].push_back(std::move(reply));
}

void ScriptedInstrument::setAnswer(Command command, std::vector<std::uint8_t> wire)
{
    // Replies already queued keep their old bytes, and scripted ones still go first.
    m_answers[command] = std::move(wire);
}

void ScriptedInstrument::inject(std::vector<std::uint8_t> wire, std::chrono::milliseconds after)
{
    queue({std::move(wire), {}, 0, m_now + after, false});
}

// Keeps the ready times in m_pending from ever decreasing, so read() needs to look at the front
// only. With a reply due at 50 ms waiting, one due at 10 ms is put off to 50 ms.
void ScriptedInstrument::queue(Pending pending)
{
    // The device sends in order: nothing overtakes what is still waiting.
    if (!m_pending.empty())
        pending.ready = std::max(pending.ready, m_pending.back().ready);
    m_pending.push_back(std::move(pending));
}

std::size_t ScriptedInstrument::pendingBytes() const
{
    std::size_t n = 0;
    for (const auto& p : m_pending)
        n += p.bytes.size() - p.sent;
    return n;
}

IoResult ScriptedInstrument::write(std::span<const std::uint8_t> command, std::chrono::milliseconds)
{
    if (!m_connected)
        return {IoStatus::Disconnected, 0, 0};
    std::string text(command.begin(), command.end());
    // Logged before the newline is cut off, and before the hang check, so received() shows
    // commands as sent, including those that get no answer.
    m_received.push_back(text);
    if (m_hung)
        return {IoStatus::Data, command.size(), 0};
    if (text.ends_with('\n'))
        text.pop_back();
    // Like the firmware, an unknown query gets no reply at all.
    const auto known = std::find_if(commandTable().begin(), commandTable().end(),
                                    [&](const CommandInfo& row) { return row.text == text; });
    if (known == commandTable().end())
        return {IoStatus::Data, command.size(), 0};
    ScriptedReply reply;
    // Moved out of the script, while the standing answer below is copied, since it has to serve
    // again.
    if (auto& scripted = m_scripts[known->command]; !scripted.empty()) {
        reply = std::move(scripted.front());
        scripted.pop_front();
    } else {
        reply.bytes = m_answers[known->command];
    }
    // A swallowed reply has still used up its place in the script.
    if (!reply.never)
        queue({std::move(reply.bytes), std::move(reply.splits), 0, m_now + reply.delay,
               reply.disconnect});
    return {IoStatus::Data, command.size(), 0};
}

IoResult ScriptedInstrument::read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout)
{
    // Checked before the connection, so reads that fail count too. Once false, the flag stays
    // false.
    if (buffer.size() % 64 != 0 || buffer.empty())
        m_readsPacketSized = false;
    if (!m_connected)
        return {IoStatus::Disconnected, 0, 0};
    // A wait that fails costs its full timeout. A reply due exactly at the deadline still arrives,
    // and a zero timeout gets only what is ready now.
    if (m_pending.empty() || m_pending.front().ready > m_now + timeout) {
        m_now += timeout;
        return {IoStatus::Timeout, 0, 0};
    }
    Pending& front = m_pending.front();
    // Moves the clock only as far as the reply needs; max keeps it from running back for a reply
    // that became ready earlier.
    m_now = std::max(m_now, front.ready);
    if (front.disconnect) {
        m_pending.clear();
        m_connected = false;
        return {IoStatus::Disconnected, 0, 0};
    }
    std::size_t end = front.bytes.size();
    // Stops at the first split beyond what was sent, so splits have to be in ascending order. Ten
    // bytes with a split at 4 come as 4 and then 6, given a large enough buffer.
    for (std::size_t split : front.splits)
        if (split > front.sent) {
            end = std::min(end, split);
            break;
        }
    const std::size_t n = std::min(buffer.size(), end - front.sent);
    std::copy_n(front.bytes.begin() + static_cast<std::ptrdiff_t>(front.sent), n, buffer.begin());
    front.sent += n;
    // `front` dangles after the pop, so n was taken before. One read never joins two replies.
    if (front.sent == front.bytes.size())
        m_pending.pop_front();
    return {IoStatus::Data, n, 0};
}

IoResult ScriptedInstrument::reopen()
{
    ++m_reopens;
    // A failed attempt changes nothing but the count: connection, hang and pending replies stay as
    // they were.
    if (!m_reopenWorks)
        return {IoStatus::Error, 0, -4};
    m_connected = true;
    m_hung = m_hungAfterReopen;
    m_pending.clear();
    return {IoStatus::Data, 0, 0};
}

} // namespace instrument::scripted
