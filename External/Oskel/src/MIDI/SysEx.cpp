/*
 * Holds one complete SysEx frame, F0 to F7, in a reference-counted block, and copies that block
 * before handing out a writable byte while it is shared.
 */
#include "Oskel/MIDI/SysEx.h"

#include <algorithm>

namespace Oskel::MIDI
{

namespace
{

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;

} // namespace

CSysEx::CSysEx(const uint8_t* pBytes, unsigned length)
{
    // Bytes not framed by F0 and F7 leave m_pRep null, so operator[] must only be used on a valid
    // message.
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

} // namespace Oskel::MIDI
