// The MIDI monitor's log: every SysEx frame in and out, with its time, its direction, what it
// says in words and its bytes, of which the last few thousand are kept. Frames are decoded by
// the messaging library's own framing and message classes, exactly as the program reads them,
// so a frame the program would reject shows the reason it would be rejected for. An answer that
// a protocol client drops (one to no request of its) is marked with the reason the client gives.
#pragma once

#include "Oskel/Port/PortMIDI.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMidiMonitor : public Oskel::Port::IFrameObserver
{
public:
    // How many entries are kept by default; the oldest goes when one more comes.
    static constexpr size_t s_kCapacity = 10000;

    using Clock = std::chrono::system_clock;

    struct SEntry
    {
        Clock::time_point time;
        bool bOutgoing = false;
        bool bRejected = false; // the framing refuses the frame; strText says why
        bool bDropped = false;  // a client dropped it as no answer of its; strText ends with why
        std::string strText;    // e.g. "query kit file, bank A, slot 5"
        std::vector<uint8_t> bytes;
    };

    // modelID: the model the program speaks to (a frame for another one is rejected).
    explicit CMidiMonitor(unsigned char modelID, size_t capacity = s_kCapacity);
    ~CMidiMonitor() override;

    // IFrameObserver: records the frame with the current time, unless paused.
    void OnFrame(bool outgoing, const uint8_t* bytes, unsigned length) override;
    // IFrameObserver: marks the entry of the received frame recorded last as dropped and adds
    // the reason to its text in brackets, e.g. "(stale: not the slot asked for)". Nothing when
    // that frame was not recorded (paused, or cleared since).
    void OnFrameDropped(const char* reason) override;
    // IFrameObserver: the port stopped or started again hearing what comes in.
    void OnListening(bool listening) override;
    // Since when the port has not been listening; empty while it listens.
    std::optional<Clock::time_point> GetNotListeningSince() const { return m_notListeningSince; }
    // Records a frame with the given time, unless paused.
    void Record(Clock::time_point time, bool outgoing, const uint8_t* bytes, size_t length);

    // While paused, frames are not recorded.
    void SetPaused(bool paused) { m_bPaused = paused; }
    bool IsPaused() const { return m_bPaused; }
    void Clear();

    // Oldest first.
    const std::deque<SEntry>& GetEntries() const { return m_entries; }
    // Called after every change of the entries (a frame recorded, the log cleared) and of the
    // listening; empty: none.
    void SetListener(std::function<void()> listener) { m_listener = std::move(listener); }

    // What the frame says, or why it is rejected (then *pRejected is set). Slots are counted
    // from 1, as the window's program lists count them; banks by their names.
    std::string Decode(const uint8_t* bytes, size_t length, bool* pRejected) const;

    // "HH:MM:SS.mmm" in local time.
    static std::string FormatTime(Clock::time_point time);
    // "F0 7D 7F ..." (upper-case pairs, one space apart).
    static std::string FormatHex(const std::vector<uint8_t>& bytes);
    // One line: time, "in " or "out", the text, then the bytes, tab-separated.
    static std::string FormatLine(const SEntry& entry);
    // Every entry as one line each, oldest first, each ending with a newline.
    std::string FormatAll() const;

private:
    class CDecoder;

    std::unique_ptr<CDecoder> m_pDecoder;
    size_t m_nCapacity;
    bool m_bPaused = false;
    bool m_bLastInRecorded = false; // the frame reported last came in and is the newest entry
    std::deque<SEntry> m_entries;
    std::optional<Clock::time_point> m_notListeningSince;
    std::function<void()> m_listener;
};
