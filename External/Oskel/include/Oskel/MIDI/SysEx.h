// SysEx messages as values: a shared byte buffer with copy-on-write. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace Oskel::MIDI
{

class CSysEx
{
public:
    // Empty: length 0, no bytes.
    CSysEx() = default;
    // A copy of the bytes if they run from F0 to F7; otherwise empty.
    CSysEx(const uint8_t* pBytes, unsigned length);

    // Copies share the bytes until one of them writes.
    CSysEx(const CSysEx&) = default;
    CSysEx& operator=(const CSysEx&) = default;
    ~CSysEx() = default;

    uint8_t operator[](int index) const { return m_pRep->bytes[index]; }
    // Write access: the bytes are made private to this message first.
    uint8_t& operator[](int index);

    int GetLength() const { return m_pRep ? m_pRep->length : 0; }
    const uint8_t* GetBuffer() const { return m_pRep ? m_pRep->bytes.get() : nullptr; }

private:
    struct SRep
    {
        std::unique_ptr<uint8_t[]> bytes;
        int32_t length = 0;
    };

    void MakePrivate();

    std::shared_ptr<SRep> m_pRep; // null while empty
};

} // namespace Oskel::MIDI
