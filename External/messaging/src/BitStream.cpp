/*
 * Reads and writes bit fields of any width in a caller's byte buffer, most significant bit first,
 * so multi-byte values come out big-endian at any bit offset. Fields of up to 8 bits go through
 * ReadAtPos and WriteAtPos; wider ones are split into bytes on top of them. Positions and sizes
 * count bits, and the cursor advances by the field's width only in the calls that take no
 * position, peeks excepted. Nothing here compares a position with m_nSize, so callers must keep
 * each field inside the buffer.
 */
#include <messaging/BitStream.h>

namespace Tirra
{

// Both tables are indexed by a bit count of 0 to 8: gReadMask[n] keeps the n low bits of a byte,
// gWriteMask[n] the n high ones, so gReadMask[3] is 7 and gWriteMask[3] is 224.
const unsigned char gReadMask[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};
const unsigned char gWriteMask[9] = {0, 128, 192, 224, 240, 248, 252, 254, 255};

// ---------------------------------------------------------------------------------------------
// CBitStreamI

CBitStreamI::CBitStreamI(const CArray<unsigned char>& array)
    : m_nSize(array.GetCount() * 8), m_nPos(0), m_pBuffer(array.GetData())
{
}

// The size is in bits: a 9-byte frame is passed as 72. Only the pointer is kept, so the data must
// outlive the stream.
CBitStreamI::CBitStreamI(const void* data, unsigned sizeBits)
    : m_nSize(sizeBits), m_nPos(0), m_pBuffer(static_cast<const unsigned char*>(data))
{
}

// Returns the old cursor so that a caller can jump elsewhere and restore it afterwards.
unsigned CBitStreamI::SetPos(unsigned pos) const
{
    const unsigned previous = m_nPos;
    m_nPos = pos;
    return previous;
}

// n is at most 8, so a field spans at most two bytes. With pos 6 and n 5, s is 11: the first byte
// moves left by 3, the second right by 5, and the mask drops the bits ahead of the field.
unsigned CBitStreamI::ReadAtPos(unsigned pos, unsigned n) const
{
    const unsigned char* p = m_pBuffer + (pos >> 3);
    const unsigned s = (pos & 7) + n;
    unsigned value;
    // A field ending within the first byte must not touch p[1], which may lie past the buffer's
    // end.
    if (s <= 8)
        value = static_cast<unsigned>(p[0]) >> (8 - s);
    else
        value =
            (static_cast<unsigned>(p[0]) << (s - 8)) | (static_cast<unsigned>(p[1]) >> (16 - s));
    return value & gReadMask[n];
}

unsigned CBitStreamI::Read(unsigned n) const
{
    const unsigned value = ReadAtPos(m_nPos, n);
    m_nPos += n;
    return value;
}

// Takes whole bytes from the top, then the remaining 1 to 8 bits: n = 12 reads 8 bits, then 4. A
// width of 0 gives 0 without touching the buffer.
unsigned CBitStreamI::RdAtPos_U(unsigned pos, unsigned n) const
{
    unsigned value = 0;
    while (n > 8)
    {
        value = (value << 8) | ReadAtPos(pos, 8);
        pos += 8;
        n -= 8;
    }
    if (n > 0)
        value = (value << n) | ReadAtPos(pos, n);
    return value;
}

int CBitStreamI::RdAtPos_S(unsigned pos, unsigned n) const
{
    unsigned value = RdAtPos_U(pos, n);
    // Extends the field's top bit: 4 bits holding 1010 become -6. A width of 32 is left out
    // because it needs no extension and shifting by 32 is undefined.
    if (n > 0 && n < 32 && (value & (1u << (n - 1))) != 0)
        value |= ~0u << n;
    return static_cast<int>(value);
}

unsigned CBitStreamI::Rd_U(unsigned n) const
{
    const unsigned value = RdAtPos_U(m_nPos, n);
    m_nPos += n;
    return value;
}

int CBitStreamI::Rd_S(unsigned n) const
{
    const int value = RdAtPos_S(m_nPos, n);
    m_nPos += n;
    return value;
}

unsigned char CBitStreamI::ByteAt(unsigned pos) const
{
    if ((pos & 7) == 0)
        return m_pBuffer[pos >> 3];
    return static_cast<unsigned char>(ReadAtPos(pos, 8));
}

bool CBitStreamI::Pk_Bit() const
{
    return ((m_pBuffer[m_nPos >> 3] << (m_nPos & 7)) & 0x80) != 0;
}

unsigned char CBitStreamI::Pk_U8() const
{
    return ByteAt(m_nPos);
}

signed char CBitStreamI::Pk_S8() const
{
    return static_cast<signed char>(ByteAt(m_nPos));
}

unsigned short CBitStreamI::Pk_U16() const
{
    return static_cast<unsigned short>((ByteAt(m_nPos) << 8) | ByteAt(m_nPos + 8));
}

short CBitStreamI::Pk_S16() const
{
    return static_cast<short>(Pk_U16());
}

unsigned CBitStreamI::Pk_U32() const
{
    // The casts keep a top byte of 0x80 or more from being shifted into the sign bit of an int.
    return (static_cast<unsigned>(ByteAt(m_nPos)) << 24) |
           (static_cast<unsigned>(ByteAt(m_nPos + 8)) << 16) |
           (static_cast<unsigned>(ByteAt(m_nPos + 16)) << 8) | ByteAt(m_nPos + 24);
}

int CBitStreamI::Pk_S32() const
{
    return static_cast<int>(Pk_U32());
}

bool CBitStreamI::Rd_Bit() const
{
    const bool bit = Pk_Bit();
    m_nPos += 1;
    return bit;
}

unsigned char CBitStreamI::Rd_U8() const
{
    const unsigned char value = Pk_U8();
    m_nPos += 8;
    return value;
}

signed char CBitStreamI::Rd_S8() const
{
    return static_cast<signed char>(Rd_U8());
}

unsigned short CBitStreamI::Rd_U16() const
{
    const unsigned short value = Pk_U16();
    m_nPos += 16;
    return value;
}

short CBitStreamI::Rd_S16() const
{
    return static_cast<short>(Rd_U16());
}

unsigned CBitStreamI::Rd_U32() const
{
    const unsigned value = Pk_U32();
    m_nPos += 32;
    return value;
}

int CBitStreamI::Rd_S32() const
{
    return static_cast<int>(Rd_U32());
}

// ---------------------------------------------------------------------------------------------
// CBitStreamO

CBitStreamO::CBitStreamO(CArray<unsigned char>& array)
    : m_nSize(array.GetCount() * 8), m_nPos(0), m_pBuffer(array.GetData())
{
}

CBitStreamO::CBitStreamO(void* data, unsigned sizeBits)
    : m_nSize(sizeBits), m_nPos(0), m_pBuffer(static_cast<unsigned char*>(data))
{
}

unsigned CBitStreamO::SetPos(unsigned pos)
{
    const unsigned previous = m_nPos;
    m_nPos = pos;
    return previous;
}

// Replaces n bits (at most 8) and preserves their neighbours. value must fit in n bits, since
// higher ones would be ORed into the bits before the field.
void CBitStreamO::WriteAtPos(unsigned pos, unsigned char value, unsigned n)
{
    unsigned char* p = m_pBuffer + (pos >> 3);
    const unsigned first = pos & 7;
    const unsigned s = first + n;
    if (s <= 8)
    {
        // Mask of the bits to preserve on both sides: first 2 and n 3 give 192 | 7 = 199, leaving
        // bits 5..3 for the value.
        const unsigned keep = gWriteMask[first] | (0xFFu >> s);
        p[0] =
            static_cast<unsigned char>((p[0] & keep) | (static_cast<unsigned>(value) << (8 - s)));
    }
    else
    {
        // The field crosses into the next byte: with first 6 and n 5, the upper 2 bits end p[0]
        // and the lower 3 start p[1], whose low 5 bits stay.
        p[0] = static_cast<unsigned char>((p[0] & gWriteMask[first]) | (value >> (s - 8)));
        p[1] = static_cast<unsigned char>((p[1] & gReadMask[16 - s]) |
                                          (static_cast<unsigned>(value) << (16 - s)));
    }
}

void CBitStreamO::Write(unsigned char value, unsigned n)
{
    WriteAtPos(m_nPos, value, n);
    m_nPos += n;
}

// Bits of value above the low n are dropped: 0xABC in 12 bits goes out as 0xAB, then 0xC.
void CBitStreamO::WrAtPos_U(unsigned pos, unsigned value, unsigned n)
{
    while (n > 8)
    {
        n -= 8;
        ByteAtPos(pos, static_cast<unsigned char>(value >> n));
        pos += 8;
    }
    if (n > 0)
        WriteAtPos(pos, static_cast<unsigned char>(value & gReadMask[n]), n);
}

void CBitStreamO::WrAtPos_S(unsigned pos, int value, unsigned n)
{
    WrAtPos_U(pos, static_cast<unsigned>(value), n);
}

void CBitStreamO::Wr_U(int value, unsigned n)
{
    WrAtPos_U(m_nPos, static_cast<unsigned>(value), n);
    m_nPos += n;
}

// The low n bits of the two's complement form are stored, which Rd_S with the same n turns back
// into the number if it fits.
void CBitStreamO::Wr_S(int value, unsigned n)
{
    Wr_U(value, n);
}

void CBitStreamO::ByteAtPos(unsigned pos, unsigned char value)
{
    if ((pos & 7) == 0)
        m_pBuffer[pos >> 3] = value;
    else
        WriteAtPos(pos, value, 8);
}

void CBitStreamO::Wr_Bit(bool bit)
{
    Write(bit ? 1 : 0, 1);
}

void CBitStreamO::Wr_U8(unsigned char value)
{
    ByteAtPos(m_nPos, value);
    m_nPos += 8;
}

void CBitStreamO::Wr_S8(signed char value)
{
    Wr_U8(static_cast<unsigned char>(value));
}

void CBitStreamO::Wr_U16(unsigned short value)
{
    ByteAtPos(m_nPos, static_cast<unsigned char>(value >> 8));
    ByteAtPos(m_nPos + 8, static_cast<unsigned char>(value));
    m_nPos += 16;
}

void CBitStreamO::Wr_S16(short value)
{
    Wr_U16(static_cast<unsigned short>(value));
}

void CBitStreamO::Wr_U32(unsigned value)
{
    ByteAtPos(m_nPos, static_cast<unsigned char>(value >> 24));
    ByteAtPos(m_nPos + 8, static_cast<unsigned char>(value >> 16));
    ByteAtPos(m_nPos + 16, static_cast<unsigned char>(value >> 8));
    ByteAtPos(m_nPos + 24, static_cast<unsigned char>(value));
    m_nPos += 32;
}

void CBitStreamO::Wr_S32(unsigned value)
{
    Wr_U32(value);
}

// ---------------------------------------------------------------------------------------------
// CBitStreamIO

CBitStreamIO::CBitStreamIO(CArray<unsigned char>& array) : CBitStreamI(array), CBitStreamO(array) {}

// Each base keeps its own cursor over the shared buffer, so writing does not move the read
// position.
CBitStreamIO::CBitStreamIO(void* data, unsigned sizeBits)
    : CBitStreamI(data, sizeBits), CBitStreamO(data, sizeBits)
{
}

} // namespace Tirra
