// The MIDI monitor's log and the decoder that puts frames into words.
#include "MidiMonitor.h"

#include "Product.h"

#include <messaging/Ctrl.h>
#include <messaging/PortMIDIBase.h>
#include <messaging/ProgDump.h>

#include <Oskel/Platform/LocalTime.h>

#include <ctime>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace PD = Tirra::Protocol::ProgDump;
namespace Ctrl = Tirra::Protocol::Ctrl;

namespace
{
// As the program's own protocol objects: conversion buffer of 300 bytes, H1, H2 and H4.
constexpr unsigned kConvBufferSize = 300;
// Data() reads H1, H2 and H4, so all three must stay in the mask; the program-dump client passes
// the same set as the number 11.
constexpr unsigned kHeaderMask = PD::eHeaderH1 | PD::eHeaderH2 | PD::eHeaderH4;

// The separator goes in only once the text holds something, so "query kit file", "bank A" and
// "slot 004" become "query kit file, bank A, slot 004".
std::string Join(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const std::string& part : parts)
    {
        if (!text.empty())
            text += ", ";
        text += part;
    }
    return text;
}

std::string Number(const char* label, unsigned long long value)
{
    return std::string(label) + " " + std::to_string(value);
}

std::string ByteCount(unsigned count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The width of 2 holds for the next output only, which is the value itself: 5 gives "0x05" and
// 0x7D gives "0x7D". The "0x" is plain text, so std::uppercase leaves it alone.
std::string Hex2(unsigned value)
{
    std::ostringstream out;
    out << "0x" << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << value;
    return out.str();
}

// "bank A" / "bank U1" from a bank code (bank number with bit 6 set).
std::string Bank(bool kit, unsigned bankCode)
{
    // The mask takes bit 6 off again to get the index for the name tables: bank code 0x42 gives
    // index 2.
    const int index = static_cast<int>(bankCode & 0x3F);
    return std::string("bank ") +
           (kit ? Product::GetBankName_Perf(index) : Product::GetBankName_Patch(index));
}

// Counted from 0 in three digits, as the window and the bank files name slots ("Kit 004").
std::string Slot(unsigned entry)
{
    // 16 characters hold even the largest 32-bit entry: 5 for "slot ", 10 digits and the
    // terminating zero.
    char text[16];
    std::snprintf(text, sizeof text, "slot %03u", entry);
    return text;
}

std::string AckResult(unsigned result)
{
    switch (result)
    {
    case PD::eSuccess:
        return "ok";
    case PD::eFileDoesNotExist:
        return "empty slot";
    default:
        // Other results show their text with the number behind it, so that codes sharing a text
        // can still be told apart.
        return std::string(PD::GetResultText(result)) + " (" + std::to_string(result) + ")";
    }
}

// A port that transports nothing: it only frames, checks and dispatches what it is given.
class CDecodePort : public Tirra::Port::CPortMIDIBase
{
public:
    using CPortMIDIBase::CPortMIDIBase;
    // The sending overrides exist because the port must be a complete class; they report -1 and
    // pass nothing on, so decoding a frame can never put one on the wire.
    int Send(Tirra::Port::CProtocolBase*, const Tirra::CBitStreamO&) override { return -1; }
    int SendAsync(Tirra::Port::CProtocolBase*, const Tirra::CBitStreamO&) override { return -1; }
    int Reply(Tirra::Port::CProtocolBase*, const Tirra::CBitStreamO&) override { return -1; }
    int ReplyAsync(Tirra::Port::CProtocolBase*, const Tirra::CBitStreamO&) override { return -1; }
    void ReplyVoid() override {}
    std::string GetNativeErrorString(const Tirra::Port::SResult&) const override { return {}; }
};

// Turns control messages into words. Each handler overwrites the shared text, which the decoder
// has filled with a fallback beforehand; both the port and the text are held by reference or
// pointer and must outlive this object.
class CDecodeCtrl : public Ctrl::CCtrlBase
{
public:
    CDecodeCtrl(Tirra::Port::CPortBase& port, std::string& text) : CCtrlBase(&port), m_text(text)
    {
        port.RegisterProtocol(this);
    }
    // Unregistering needs the port still alive, which the member order in CDecoder ensures.
    ~CDecodeCtrl() override { m_pPort->UnregisterProtocol(this); }
    CDecodeCtrl(const CDecodeCtrl&) = delete;
    CDecodeCtrl& operator=(const CDecodeCtrl&) = delete;

    void OnRequest(const Ctrl::CQryVersion&) override { m_text = "query version"; }
    void OnRequest(const Ctrl::CQryProtocol&) override { m_text = "query protocols"; }
    void OnRequest(const Ctrl::CReqReboot& msg) override
    {
        m_text = Join({"reboot request", Number("value", msg.GetValue())});
    }
    void OnRequest(const Ctrl::CReqBoot& msg) override
    {
        m_text = Join({"boot request", Number("value", msg.GetValue())});
    }
    void OnRequest(const Ctrl::CQryVersionSpec&) override { m_text = "query software version"; }
    void OnRequest(const Ctrl::CReqSetSerial& msg) override
    {
        m_text = Join({"set serial request", Number("serial", msg.GetValue())});
    }
    void OnReply(const Ctrl::CRpyVersion& msg) override
    {
        m_text =
            Join({"version", Number("product", msg.m_nProduct), Number("hardware", msg.m_nHardware),
                  Number("boot", msg.m_nBootVersion), Number("major", msg.m_nMajor),
                  Number("minor", msg.m_nMinor), Number("revision", msg.m_nRevision),
                  Number("build", msg.m_nBuild), Number("serial", msg.m_nSerial)});
    }
    void OnReply(const Ctrl::CRpyProtocol& msg) override
    {
        std::string list;
        // Walks the whole range of protocol numbers and lists the supported ones. The first item
        // is preceded by a space, later ones by a comma, so protocols 1 (version 3) and 2 (version
        // 5) build " 1 v3, 2 v5" and the line reads "protocols: 1 v3, 2 v5".
        for (unsigned id = 0; id < Tirra::Port::kProtocolCount; ++id)
        {
            const auto protocol = static_cast<Tirra::Port::EProtocolID>(id);
            if (!msg.IsSupported(protocol))
                continue;
            list += list.empty() ? " " : ", ";
            list += std::to_string(id) + " v" + std::to_string(msg.GetVersion(protocol));
        }
        m_text = "protocols" + (list.empty() ? std::string(": none") : ":" + list);
    }
    void OnReply(const Ctrl::CRpyVersionSpec& msg) override
    {
        // Only this result leaves out the numbers; with any other result the version and build are
        // shown together with the result code.
        if (msg.GetResult() == Ctrl::eResultNoVersion)
            m_text = "software version: none given";
        else
            m_text = Join({"software version " + std::to_string(msg.GetVersion()),
                           Number("build", msg.GetBuild()),
                           Number("result", static_cast<unsigned>(msg.GetResult()))});
    }
    void OnReply(const Ctrl::CAckSetSerial& msg) override
    {
        m_text = Join({"set serial ack", Number("value", msg.GetValue())});
    }

private:
    std::string& m_text;
};

// Turns program-dump messages into words, in the same way as the control decoder. Patch messages
// are worded as "drum" and Perf messages as "kit"; the file messages of both go through the shared
// helpers Query, Data and Ack with a flag for the kind.
class CDecodeProgDump : public PD::CProgDumpBase
{
public:
    CDecodeProgDump(Tirra::Port::CPortBase& port, std::string& text)
        : CProgDumpBase(&port, kConvBufferSize, kHeaderMask, static_cast<int>(kVersion)),
          m_text(text)
    {
        port.RegisterProtocol(this);
    }
    ~CDecodeProgDump() override { m_pPort->UnregisterProtocol(this); }
    CDecodeProgDump(const CDecodeProgDump&) = delete;
    CDecodeProgDump& operator=(const CDecodeProgDump&) = delete;

    void OnRequest(const PD::CReqSendCC& msg) override
    {
        m_text = Join({"request to send controllers", Number("value", msg.GetValue())});
    }
    void OnQuery(const PD::CQryPatch_EditBuffer& msg) override
    {
        m_text = Join({"query drum edit buffer", Number("value", msg.GetValue())});
    }
    void OnData(const PD::CDtaPatch_EditBuffer& msg) override
    {
        m_text = Join({"drum edit buffer data", ByteCount(msg.GetLength())});
    }
    void OnQuery(const PD::CQryPatch_File& msg) override { Query(false, msg); }
    void OnData(const PD::CDtaPatch_File& msg) override { Data(false, msg); }
    void OnAck(const PD::CAckPatch_File& msg) override { Ack(false, msg); }
    void OnQuery(const PD::CQryPerf_EditBuffer& msg) override
    {
        m_text = Join({"query kit edit buffer", Number("value", msg.GetValue())});
    }
    void OnData(const PD::CDtaPerf_EditBuffer& msg) override
    {
        m_text = Join({"kit edit buffer data", ByteCount(msg.GetLength())});
    }
    void OnQuery(const PD::CQryPerf_File& msg) override { Query(true, msg); }
    void OnData(const PD::CDtaPerf_File& msg) override { Data(true, msg); }
    void OnAck(const PD::CAckPerf_File& msg) override { Ack(true, msg); }

private:
    static const char* Kind(bool kit) { return kit ? "kit" : "drum"; }

    void Query(bool kit, const PD::CQryFileBase& msg)
    {
        m_text = Join({std::string("query ") + Kind(kit) + " file", Bank(kit, msg.GetBankCode()),
                       Slot(msg.GetEntry())});
    }
    void Data(bool kit, const PD::CDtaBase& msg)
    {
        // A data message carries its address in its header bytes: H1 is the bank code, H2 the slot
        // and H4 the version of the block.
        m_text = Join({std::string(Kind(kit)) + " data", Bank(kit, msg.GetH1()), Slot(msg.GetH2()),
                       Number("version", msg.GetH4()), ByteCount(msg.GetLength())});
    }
    void Ack(bool kit, const PD::CAckFileBase& msg)
    {
        m_text = Join({"ack", AckResult(msg.GetResult()),
                       std::string(Kind(kit)) + " " + Bank(kit, msg.GetBankCode()),
                       Slot(msg.GetEntry())});
    }

    std::string& m_text;
};
} // namespace

// The framing and the two protocols of the program, on a port of their own. A data message is
// decoded into the decoder's own conversion buffer, so the monitor never touches a block that
// a client is still reading.
class CMidiMonitor::CDecoder
{
public:
    explicit CDecoder(unsigned char modelID) : m_port(modelID) {}

    // Checks the frame's outline, sets a fallback text, then lets the port unpack the frame; a
    // protocol object that recognises the message replaces the text during OnReceive. The text is
    // therefore valid only for the call in progress and is returned as a copy. pRejected is
    // written unconditionally and must not be null.
    std::string Decode(const uint8_t* bytes, size_t length, bool* pRejected)
    {
        using Tirra::Port::CPortMIDIBase;
        *pRejected = false;
        // Must come before any byte is read: the code below indexes up to bytes[6], and with a
        // length of 0 the index length - 1 would wrap round.
        if (length < 9)
        {
            *pRejected = true;
            return "rejected: too short (" + std::to_string(length) + " bytes)";
        }
        // 0xF0 opens a SysEx message and 0xF7 closes it.
        if (bytes[0] != 0xF0 || bytes[length - 1] != 0xF7)
        {
            *pRejected = true;
            return "rejected: not a whole SysEx frame";
        }

        // Taken from the raw bytes, so that the fallback text and the unknown-protocol message can
        // name them even when no handler runs.
        const unsigned protocolID = bytes[4];
        const unsigned version = bytes[5];
        const unsigned msgID = bytes[6];
        // Whatever the protocols leave undecoded (a free protocol slot, another protocol
        // version, an unknown message, a payload too short) keeps this text.
        m_strText = Join({Number("unknown message: protocol", protocolID),
                          Number("version", version), Number("message", msgID)});

        // The stream is measured in bits: a frame of 9 bytes gives 72.
        const Tirra::CBitStreamI stream(bytes, static_cast<unsigned>(length) * 8);
        const int result = m_port.OnReceive(stream);

        switch (result)
        {
        // OK means only that the framing accepted the frame. A message that no handler took is
        // thus returned with the fallback text and does not count as rejected.
        case Tirra::Port::eResultOK:
            return m_strText;
        case CPortMIDIBase::eResultNotVelmarMessage:
            *pRejected = true;
            return "rejected: wrong maker " + Hex2(bytes[1]);
        case CPortMIDIBase::eResultUnknownMIDIMessage:
            *pRejected = true;
            return "rejected: other model " + Hex2(bytes[3]);
        case Tirra::Port::eResultCRCError:
            *pRejected = true;
            return "rejected: checksum";
        case Tirra::Port::eResultUnknownProtocol:
            *pRejected = true;
            return Number("rejected: unknown protocol", protocolID);
        default:
            *pRejected = true;
            return m_port.GetErrorString({result});
        }
    }

private:
    // The order of these members matters. The port and the text must exist before the two protocol
    // objects register and bind to them, and as members are destroyed in reverse, both objects
    // unregister while the port still lives.
    CDecodePort m_port;
    std::string m_strText;
    CDecodeCtrl m_ctrl{m_port, m_strText};
    CDecodeProgDump m_progDump{m_port, m_strText};
};

// A capacity of 0 switches recording off altogether; Decode still works.
CMidiMonitor::CMidiMonitor(unsigned char modelID, size_t capacity)
    : m_pDecoder(std::make_unique<CDecoder>(modelID)), m_nCapacity(capacity)
{
}

// Defined here, where CDecoder is complete, because the unique_ptr needs the full type to delete
// it.
CMidiMonitor::~CMidiMonitor() = default;

void CMidiMonitor::OnFrame(bool outgoing, const uint8_t* bytes, unsigned length)
{
    Record(Clock::now(), outgoing, bytes, length);
}

void CMidiMonitor::Record(Clock::time_point time, bool outgoing, const uint8_t* bytes,
                          size_t length)
{
    // Reset before the early return: otherwise a drop reported for a frame that was skipped while
    // paused would mark an older entry.
    m_bLastInRecorded = false;
    if (m_bPaused || m_nCapacity == 0)
        return;
    SEntry entry;
    entry.time = time;
    entry.bOutgoing = outgoing;
    entry.strText = Decode(bytes, length, &entry.bRejected);
    entry.bytes.assign(bytes, bytes + length);
    // Making room first keeps the log at or below its capacity; one entry is enough, since each
    // call adds just one.
    if (m_entries.size() >= m_nCapacity)
        m_entries.pop_front();
    m_entries.push_back(std::move(entry));
    // Set before the listener runs. If the listener clears the log, Clear resets the flag and it
    // stays reset, so a later drop report cannot reach into an empty log.
    m_bLastInRecorded = !outgoing;
    if (m_listener)
        m_listener();
}

void CMidiMonitor::OnFrameDropped(const char* reason)
{
    if (!m_bLastInRecorded)
        return;
    // The flag guarantees that the log is not empty and that its newest entry is the received
    // frame: it is set only after an incoming entry is added, and the next frame or Clear resets
    // it.
    SEntry& entry = m_entries.back();
    if (entry.bDropped) // told twice about one frame: the first reason stands
        return;
    entry.bDropped = true;
    entry.strText += std::string(" (") + reason + ")";
    if (m_listener)
        m_listener();
}

// A repeated report of not listening keeps the first time, so the value tells when the silence
// began. The listener is called even if nothing changed.
void CMidiMonitor::OnListening(bool listening)
{
    if (listening)
        m_notListeningSince.reset();
    else if (!m_notListeningSince)
        m_notListeningSince = Clock::now();
    if (m_listener)
        m_listener();
}

void CMidiMonitor::Clear()
{
    // Without this, a drop reported after clearing would call back() on an empty log.
    m_bLastInRecorded = false;
    m_entries.clear();
    if (m_listener)
        m_listener();
}

// The local flag lets callers pass null for pRejected, which the inner decoder does not accept.
// Nothing is added to the log, but the decoder's working text is overwritten even though this
// method is const.
std::string CMidiMonitor::Decode(const uint8_t* bytes, size_t length, bool* pRejected) const
{
    bool rejected = false;
    std::string text = m_pDecoder->Decode(bytes, length, &rejected);
    if (pRejected != nullptr)
        *pRejected = rejected;
    return text;
}

std::string CMidiMonitor::FormatTime(Clock::time_point time)
{
    const std::time_t seconds = Clock::to_time_t(time);
    const std::tm local = Oskel::Platform::LocalTime(seconds);
    // The remainder of the milliseconds since the epoch is the part within the second:
    // 1700000000123 gives 123. The zero fill below turns 7 into "007".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
        1000;
    std::ostringstream out;
    out << std::put_time(&local, "%H:%M:%S") << '.' << std::setw(3) << std::setfill('0') << millis;
    return out.str();
}

std::string CMidiMonitor::FormatHex(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    // Two digits and a space for each byte, one character more than needed because the first byte
    // has no space before it.
    hex.reserve(bytes.size() * 3);
    for (const uint8_t byte : bytes)
    {
        if (!hex.empty())
            hex += ' ';
        // High half first: 0x7D gives index 7 and then 13, which is "7D".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

std::string CMidiMonitor::FormatLine(const SEntry& entry)
{
    // "in " carries a trailing space so that both directions are three characters wide.
    return FormatTime(entry.time) + '\t' + (entry.bOutgoing ? "out" : "in ") + '\t' +
           entry.strText + '\t' + FormatHex(entry.bytes);
}

// An empty log gives an empty string.
std::string CMidiMonitor::FormatAll() const
{
    std::string text;
    for (const SEntry& entry : m_entries)
        text += FormatLine(entry) + '\n';
    return text;
}
