// SysEx messages as values: a shared byte buffer with copy-on-write. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace Oskel::MIDI
{

// Header values of this system's SysEx messages.
inline constexpr uint8_t g_manufacturerID = 0x7D;
inline constexpr uint8_t g_productID = 0x0A;
inline constexpr uint8_t g_channel = 0x7F; // accepted by Accept; 0x7F is always accepted too

class CSysEx
{
public:
    // Empty: length 0, no bytes.
    CSysEx() = default;
    // length bytes with the header of BuildHeader(messageID, 0); the bytes between header and
    // the final F7 are 0.
    CSysEx(uint8_t messageID, int length);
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

    // F0, manufacturer, channel, product, message id ... F7. Needs a length of at least 6;
    // shorter messages are left as they are.
    void BuildHeader(uint8_t messageID, uint8_t channel);
    // At least F0 F7, and every byte between them below 0x80.
    bool Verify() const;
    // Manufacturer and product are this system's, and the channel is g_channel or 0x7F.
    bool Accept() const;

private:
    struct SRep
    {
        std::unique_ptr<uint8_t[]> bytes;
        int32_t length = 0;
    };

    void MakePrivate();

    std::shared_ptr<SRep> m_pRep; // null while empty
};

// A cursor over a CSysEx. Positions are not checked against the length.
class CSysExStream
{
public:
    CSysExStream() = default;
    // A new message with its header; reading starts at 0, writing just after the header (5).
    CSysExStream(uint8_t messageID, int length);
    // Shares the message; both positions 0.
    explicit CSysExStream(CSysEx& message);

    operator CSysEx() const { return m_sysEx; }

    void Reset() const
    {
        m_nReadPos = 0;
        m_nWritePos = 0;
    }
    void Put(uint8_t b) { m_sysEx[m_nWritePos++] = b; }
    CSysExStream& operator<<(uint8_t b)
    {
        Put(b);
        return *this;
    }
    uint8_t Get() const { return m_sysEx[m_nReadPos++]; }
    const CSysExStream& operator>>(uint8_t& b) const
    {
        b = Get();
        return *this;
    }

private:
    mutable int32_t m_nReadPos = 0;
    mutable int32_t m_nWritePos = 0;
    CSysEx m_sysEx;
};

} // namespace Oskel::MIDI
