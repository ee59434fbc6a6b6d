/*
 * Stores data as a string of bits, seven to a byte from bit 6 down, so that bit 7 stays clear as
 * MIDI data bytes require. Positions count packed bits, and q / 7 and q % 7 give the byte and the
 * bit within it. Reads of several bits go through Rd_U and writes through Put, apart from a faster
 * path for buffers that start on a byte boundary. The streams work directly on memory they do not
 * own, and the caller must make sure it holds the bits asked for.
 */
#include <messaging/MIDIStream.h>

#include <cstdint>

namespace Tirra
{

// Both streams move through the packed bit string in runs: from packed position q, the byte
// q / 7 has 7 - q % 7 data bits left, so a value of n bits takes at most ceil(n / 7) + 1 steps.
// The result is exactly that of handling one bit at a time.

// ---------------------------------------------------------------------------------------------
// CMIDIStreamI

CMIDIStreamI::CMIDIStreamI(const CBitStreamI& stream)
    : m_nBitPos(0), m_nSize(stream.GetSize() / 8 - stream.GetPos() / 8),
      m_pBuffer(stream.GetBuffer() + stream.GetPos() / 8)
{
}

// Keeps only the data pointer and the count taken now, so the array must outlive the stream and
// must not be resized meanwhile.
CMIDIStreamI::CMIDIStreamI(const CArray<unsigned char>& array)
    : m_nBitPos(0), m_nSize(array.GetCount()), m_pBuffer(array.GetData())
{
}

CMIDIStreamI::CMIDIStreamI(const unsigned char* data, unsigned size)
    : m_nBitPos(0), m_nSize(size), m_pBuffer(data)
{
}

// Takes a packed byte index and moves to that byte's first data bit: byte 3 is bit position 21.
// The position changes even on a const stream.
unsigned CMIDIStreamI::SetPos(unsigned bytePos) const
{
    const unsigned previous = GetPos();
    m_nBitPos = bytePos * 7;
    return previous;
}

bool CMIDIStreamI::Rd_Bit() const
{
    const unsigned q = m_nBitPos++;
    // Position 9 lies in byte 1 at offset 2, so the mask is 0x40 >> 2 = 0x10.
    return (m_pBuffer[q / 7] & (0x40u >> (q % 7))) != 0;
}

// Collects the value from the most significant bit down, taking from each byte what is left of it.
// Eight bits from position 5 come as two bits of byte 0 (shift 0) and six of byte 1 (shift 1). For
// n above 32 the first bits would be shifted out.
unsigned CMIDIStreamI::Rd_U(unsigned n) const
{
    unsigned value = 0;
    while (n > 0)
    {
        const unsigned index = m_nBitPos / 7;
        const unsigned used = m_nBitPos % 7;
        const unsigned take = (7 - used) < n ? (7 - used) : n;
        const unsigned shift = 7 - used - take;
        const unsigned bits = (m_pBuffer[index] >> shift) & gReadMask[take];
        value = (value << take) | bits;
        m_nBitPos += take;
        n -= take;
    }
    return value;
}

int CMIDIStreamI::Rd_S(unsigned n) const
{
    unsigned value = Rd_U(n);
    // Extends the sign from bit n - 1: with n = 5, the bits 10110 read as 22 and become -10. The
    // limits on n avoid shifts by a negative count or by 32, which are undefined.
    if (n > 0 && n < 32 && (value & (1u << (n - 1))) != 0)
        value |= ~0u << n;
    return static_cast<int>(value);
}

unsigned char CMIDIStreamI::Rd_U7() const
{
    return static_cast<unsigned char>(Rd_U(7));
}
signed char CMIDIStreamI::Rd_S7() const
{
    return static_cast<signed char>(Rd_S(7));
}
unsigned char CMIDIStreamI::Rd_U8() const
{
    return static_cast<unsigned char>(Rd_U(8));
}
signed char CMIDIStreamI::Rd_S8() const
{
    // No sign extension is needed at full width, as the cast turns 0xFE into -2.
    return static_cast<signed char>(Rd_U(8));
}
unsigned short CMIDIStreamI::Rd_U16() const
{
    return static_cast<unsigned short>(Rd_U(16));
}
short CMIDIStreamI::Rd_S16() const
{
    return static_cast<short>(Rd_U(16));
}
unsigned CMIDIStreamI::Rd_U32() const
{
    return Rd_U(32);
}
int CMIDIStreamI::Rd_S32() const
{
    return static_cast<int>(Rd_U(32));
}

void CMIDIStreamI::Rd_Buffer(unsigned char* out, unsigned len) const
{
    // From a whole byte position, eight packed bytes hold exactly seven data bytes.
    if (m_nBitPos % 7 == 0)
    {
        const unsigned char* in = m_pBuffer + m_nBitPos / 7;
        for (; len >= 7; len -= 7, in += 8, out += 7)
        {
            // Eight groups of seven bits make 56, which fit into 64. The first byte ends up in
            // bits 55 to 48, hence the shift that starts at 48 and drops by 8.
            std::uint64_t bits = 0;
            for (int j = 0; j < 8; ++j)
                bits = (bits << 7) | (in[j] & 0x7Fu);
            for (int j = 0; j < 7; ++j)
                out[j] = static_cast<unsigned char>(bits >> (48 - 8 * j));
            m_nBitPos += 56;
        }
    }
    // Handles the last 0 to 6 bytes, or the whole buffer when the start was not on a packed byte
    // boundary.
    for (; len > 0; --len)
        *out++ = Rd_U8();
}

// ---------------------------------------------------------------------------------------------
// CMIDIStreamO

CMIDIStreamO::CMIDIStreamO(CBitStreamO& stream)
    : m_nBitPos(0), m_nSize(stream.GetSize() / 8 - stream.GetPos() / 8),
      m_pBuffer(stream.GetBuffer() + stream.GetPos() / 8)
{
}

CMIDIStreamO::CMIDIStreamO(CArray<unsigned char>& array)
    : m_nBitPos(0), m_nSize(array.GetCount()), m_pBuffer(array.GetData())
{
}

CMIDIStreamO::CMIDIStreamO(unsigned char* data, unsigned size)
    : m_nBitPos(0), m_nSize(size), m_pBuffer(data)
{
}

unsigned CMIDIStreamO::SetPos(unsigned bytePos)
{
    const unsigned previous = GetPos();
    m_nBitPos = bytePos * 7;
    return previous;
}

// Writes the low n bits of value, highest first, and ignores bits above them. 0xAB with n = 8 at
// position 0 puts 0x55 into the first byte and sets 0x40 in the second.
void CMIDIStreamO::Put(unsigned value, unsigned n)
{
    while (n > 0)
    {
        const unsigned index = m_nBitPos / 7;
        const unsigned used = m_nBitPos % 7;
        const unsigned take = (7 - used) < n ? (7 - used) : n;
        const unsigned shift = 7 - used - take;
        // Reduced before the shift below, so that value >> n brings exactly the bits for this byte
        // to the bottom.
        n -= take;
        const unsigned mask = static_cast<unsigned>(gReadMask[take]) << shift;
        const unsigned bits = ((value >> n) << shift) & mask;
        // Data bits outside the mask are kept, so neighbouring fields in the same byte survive;
        // bit 7 is cleared.
        m_pBuffer[index] = static_cast<unsigned char>((m_pBuffer[index] & 0x7F & ~mask) | bits);
        m_nBitPos += take;
    }
}

void CMIDIStreamO::Wr_Bit(bool bit)
{
    Put(bit ? 1 : 0, 1);
}
void CMIDIStreamO::Wr_U(int value, unsigned n)
{
    Put(static_cast<unsigned>(value), n);
}
void CMIDIStreamO::Wr_S(int value, unsigned n)
{
    Put(static_cast<unsigned>(value), n);
}
void CMIDIStreamO::Wr_U7(unsigned char value)
{
    Put(value, 7);
}
void CMIDIStreamO::Wr_S7(signed char value)
{
    // Put drops the top bit, so -1 (0xFF) is stored as 0x7F and Rd_S7 restores it. Values outside
    // -64 to 63 do not survive.
    Put(static_cast<unsigned char>(value), 7);
}
void CMIDIStreamO::Wr_U8(unsigned char value)
{
    Put(value, 8);
}
void CMIDIStreamO::Wr_S8(signed char value)
{
    Put(static_cast<unsigned char>(value), 8);
}

// High byte first, which yields the same bits as the single 16-bit read in Rd_U16.
void CMIDIStreamO::Wr_U16(unsigned short value)
{
    Wr_U8(static_cast<unsigned char>(value >> 8));
    Wr_U8(static_cast<unsigned char>(value));
}

void CMIDIStreamO::Wr_S16(short value)
{
    Wr_U16(static_cast<unsigned short>(value));
}

void CMIDIStreamO::Wr_U32(unsigned value)
{
    Wr_U8(static_cast<unsigned char>(value >> 24));
    Wr_U8(static_cast<unsigned char>(value >> 16));
    Wr_U8(static_cast<unsigned char>(value >> 8));
    Wr_U8(static_cast<unsigned char>(value));
}

void CMIDIStreamO::Wr_S32(unsigned value)
{
    Wr_U32(value);
}

void CMIDIStreamO::Wr_Buffer(const unsigned char* data, unsigned len)
{
    // From a whole byte position, seven data bytes fill exactly eight packed bytes, each of
    // which is written whole (bit 7 clear).
    if (m_nBitPos % 7 == 0)
    {
        unsigned char* out = m_pBuffer + m_nBitPos / 7;
        for (; len >= 7; len -= 7, data += 7, out += 8)
        {
            // Mirrors Rd_Buffer: 56 bits are gathered, then cut into groups of seven from bits 55
            // to 49 downward.
            std::uint64_t bits = 0;
            for (int j = 0; j < 7; ++j)
                bits = (bits << 8) | data[j];
            for (int j = 0; j < 8; ++j)
                out[j] = static_cast<unsigned char>((bits >> (49 - 7 * j)) & 0x7F);
            m_nBitPos += 56;
        }
    }
    // The position was advanced with each block, so the remaining bytes continue right behind it.
    for (; len > 0; --len)
        Wr_U8(*data++);
}

// ---------------------------------------------------------------------------------------------
// CMIDIStreamIO

CMIDIStreamIO::CMIDIStreamIO(CArray<unsigned char>& array)
    : CMIDIStreamI(array), CMIDIStreamO(array)
{
}

// Both bases get the same memory but keep their own positions, so writing does not move the read
// position.
CMIDIStreamIO::CMIDIStreamIO(unsigned char* data, unsigned size)
    : CMIDIStreamI(data, size), CMIDIStreamO(data, size)
{
}

} // namespace Tirra
