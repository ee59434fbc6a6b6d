#include "Oskel/MIDI/SysEx.h"

#include <algorithm>

namespace Oskel::MIDI
{

namespace
{

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;

} // namespace

CSysEx::CSysEx(uint8_t messageID, int length)
{
    if (length > 0)
    {
        m_pRep = std::make_shared<SRep>();
        m_pRep->bytes = std::make_unique<uint8_t[]>(length);
        m_pRep->length = length;
    }
    BuildHeader(messageID, 0);
}

CSysEx::CSysEx(const uint8_t* pBytes, unsigned length)
{
    if (pBytes == nullptr || length == 0 || pBytes[0] != kSysExStart ||
        pBytes[length - 1] != kSysExEnd)
        return;
    m_pRep = std::make_shared<SRep>();
    m_pRep->bytes = std::make_unique<uint8_t[]>(length);
    m_pRep->length = static_cast<int32_t>(length);
    std::copy_n(pBytes, length, m_pRep->bytes.get());
}

void CSysEx::MakePrivate()
{
    if (!m_pRep || m_pRep.use_count() == 1)
        return;
    auto copy = std::make_shared<SRep>();
    copy->length = m_pRep->length;
    copy->bytes = std::make_unique<uint8_t[]>(copy->length);
    std::copy_n(m_pRep->bytes.get(), copy->length, copy->bytes.get());
    m_pRep = std::move(copy);
}

uint8_t& CSysEx::operator[](int index)
{
    MakePrivate();
    return m_pRep->bytes[index];
}

void CSysEx::BuildHeader(uint8_t messageID, uint8_t channel)
{
    const int length = GetLength();
    if (length < 6)
        return;
    MakePrivate();
    uint8_t* b = m_pRep->bytes.get();
    b[0] = kSysExStart;
    b[1] = g_manufacturerID;
    b[2] = channel;
    b[3] = g_productID;
    b[4] = messageID;
    b[length - 1] = kSysExEnd;
}

bool CSysEx::Verify() const
{
    const int length = GetLength();
    if (length < 2)
        return false;
    const uint8_t* b = GetBuffer();
    if (b[0] != kSysExStart || b[length - 1] != kSysExEnd)
        return false;
    return std::all_of(b + 1, b + length - 1, [](uint8_t x) { return x < 0x80; });
}

bool CSysEx::Accept() const
{
    if (GetLength() < 4)
        return false;
    const uint8_t* b = GetBuffer();
    return b[1] == g_manufacturerID && b[3] == g_productID && (b[2] == g_channel || b[2] == 0x7F);
}

CSysExStream::CSysExStream(uint8_t messageID, int length)
    : m_nWritePos(5), m_sysEx(messageID, length)
{
}

CSysExStream::CSysExStream(CSysEx& message) : m_sysEx(message) {}

} // namespace Oskel::MIDI
