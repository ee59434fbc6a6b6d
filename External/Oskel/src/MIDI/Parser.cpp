/*
 * Turns incoming MIDI packets into calls on a sink: whole SysEx messages go to OnLongData, other
 * messages to OnData. HandlePacket joins a SysEx split over several packets in one fixed buffer,
 * and the state kept between calls decides whether a leading data byte continues it. Packets must
 * therefore arrive in order.
 */
#include "Oskel/MIDI/Device.h"

#include <cstring>

namespace Oskel::MIDI
{

namespace
{

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;

bool IsDataByte(uint8_t b)
{
    return b < 0x80;
}

uint8_t LastByte(const SPacket& packet)
{
    return packet.data[packet.length - 1];
}

} // namespace

CParser::CParser(IMIDIIn* pSink) : m_pWriteBase(m_buffer.data()), m_pSink(pSink) {}

void CParser::Reset()
{
    m_nCount = 0;
    m_eState = EState::eIdle;
    m_buffer.fill(0);
}

bool CParser::IsPacketCompleteSysEx(const SPacket& packet)
{
    return packet.length > 0 && packet.data[0] == kSysExStart && LastByte(packet) == kSysExEnd;
}

bool CParser::IsPacketSysExData(const SPacket& packet) const
{
    if (packet.length == 0)
        return false;
    const uint8_t b = packet.data[0];
    return b == kSysExStart || b == kSysExEnd || (IsDataByte(b) && m_eState != EState::eIdle);
}

void CParser::HandlePacket(const SPacket& packet)
{
    if (packet.length == 0 || packet.data == nullptr)
        return;
    const uint8_t b = packet.data[0];

    if (IsPacketCompleteSysEx(packet))
    {
        // A complete message drops any unfinished one, and reaches the sink straight from the
        // packet without being copied.
        Reset();
        if (packet.length <= s_kBufferSize && m_pSink != nullptr)
            m_pSink->OnLongData(packet.data, packet.length, packet.timestamp);
        return;
    }

    if (b == kSysExStart)
    {
        Reset();
        if (packet.length > s_kBufferSize)
        {
            m_eState = EState::eOverflowed;
            return;
        }
        std::memcpy(m_pWriteBase, packet.data, packet.length);
        m_nCount = packet.length;
        m_eState = EState::eInSysEx;
        return;
    }

    if ((b == kSysExEnd || IsDataByte(b)) && m_eState != EState::eIdle)
    {
        const bool bEnds = LastByte(packet) == kSysExEnd;
        // m_nCount never exceeds the buffer size, so the subtraction cannot wrap.
        if (m_eState == EState::eInSysEx && packet.length > s_kBufferSize - m_nCount)
        {
            Reset();
            // Set after Reset, which leaves eIdle; the remaining packets are then swallowed until
            // one ends in 0xF7.
            m_eState = EState::eOverflowed;
        }
        if (m_eState == EState::eOverflowed)
        {
            if (bEnds)
                Reset();
            return;
        }
        std::memcpy(m_pWriteBase + m_nCount, packet.data, packet.length);
        m_nCount += packet.length;
        if (m_pWriteBase[m_nCount - 1] == kSysExEnd)
        {
            // F0 01 02 followed by 03 F7 arrives as five bytes with the second packet's timestamp.
            // Reset then zeroes the buffer, so the pointer's contents last only for this call.
            if (m_pSink != nullptr)
                m_pSink->OnLongData(m_pWriteBase, m_nCount, packet.timestamp);
            Reset();
        }
        return;
    }

    if (b == kSysExEnd)
    {
        Reset();
        return;
    }

    // Other status bytes, such as 0xF8 between SysEx packets, pass through without touching the
    // collected bytes.
    if (m_pSink != nullptr)
    {
        const uint8_t data1 = packet.length >= 2 ? packet.data[1] : 0;
        const uint8_t data2 = packet.length >= 3 ? packet.data[2] : 0;
        m_pSink->OnData(b, data1, data2, packet.timestamp);
    }
}

} // namespace Oskel::MIDI
