#pragma once
// Bit-granular cursors over a caller-owned byte buffer. Bit position p is the bit with mask
// 0x80 >> (p & 7) in byte p / 8; values of n bits are stored most significant bit first, so
// 16- and 32-bit values are big-endian and may start at any bit.
//
// Contract: sizes and positions are in bits. The streams never own, allocate or bounds-check
// their buffer: the creator keeps it alive for the stream's lifetime and keeps every read and
// write inside it (GetSize() is there for the caller's own checks).

#include <messaging/Array.h>

namespace Tirra
{

// Entry n is (1 << n) - 1, n = 0..8.
extern const unsigned char gReadMask[9];
// Entry n has the n most significant bits of a byte set, n = 0..8.
extern const unsigned char gWriteMask[9];

class CBitStreamI
{
public:
    explicit CBitStreamI(const CArray<unsigned char>& array);
    // sizeBits: callers pass the byte length times 8.
    CBitStreamI(const void* data, unsigned sizeBits);
    virtual ~CBitStreamI() = default;

    unsigned GetPos() const { return m_nPos; }
    // Returns the cursor before the call. Const so that a reader taking the stream by const
    // reference can move it.
    unsigned SetPos(unsigned pos) const;
    unsigned GetSize() const { return m_nSize; }
    // The first byte of the buffer, not the byte at the cursor.
    const unsigned char* GetBuffer() const { return m_pBuffer; }

    // n = 1..8
    unsigned Read(unsigned n) const;
    unsigned ReadAtPos(unsigned pos, unsigned n) const;

    // n = 0..32; n = 0 gives 0 and moves nothing. Rd_S sign-extends from bit n - 1.
    unsigned Rd_U(unsigned n) const;
    int Rd_S(unsigned n) const;
    unsigned RdAtPos_U(unsigned pos, unsigned n) const;
    int RdAtPos_S(unsigned pos, unsigned n) const;

    bool Rd_Bit() const;
    unsigned char Rd_U8() const;
    signed char Rd_S8() const;
    unsigned short Rd_U16() const;
    short Rd_S16() const;
    unsigned Rd_U32() const;
    int Rd_S32() const;

    // Peeks: as the Rd_ operation of the same width, the cursor stays.
    bool Pk_Bit() const;
    unsigned char Pk_U8() const;
    signed char Pk_S8() const;
    unsigned short Pk_U16() const;
    short Pk_S16() const;
    unsigned Pk_U32() const;
    int Pk_S32() const;

private:
    unsigned char ByteAt(unsigned pos) const;

    unsigned m_nSize;
    mutable unsigned m_nPos;
    const unsigned char* m_pBuffer;
};

class CBitStreamO
{
public:
    explicit CBitStreamO(CArray<unsigned char>& array);
    CBitStreamO(void* data, unsigned sizeBits);
    virtual ~CBitStreamO() = default;

    unsigned GetPos() const { return m_nPos; }
    // Returns the cursor before the call.
    unsigned SetPos(unsigned pos);
    unsigned GetSize() const { return m_nSize; }
    unsigned char* GetBuffer() const { return m_pBuffer; }

    // n = 1..8; value must already fit in n bits (it is not masked). Only the n addressed bits
    // change; every other bit of the buffer keeps its value.
    void Write(unsigned char value, unsigned n);
    void WriteAtPos(unsigned pos, unsigned char value, unsigned n);

    // n = 0..32; the low n bits of value, most significant first. Wr_S writes the same bits.
    void Wr_U(int value, unsigned n);
    void Wr_S(int value, unsigned n);
    // Back-patching at a remembered position; the cursor stays.
    void WrAtPos_U(unsigned pos, unsigned value, unsigned n);
    void WrAtPos_S(unsigned pos, int value, unsigned n);

    void Wr_Bit(bool bit);
    void Wr_U8(unsigned char value);
    void Wr_S8(signed char value);
    void Wr_U16(unsigned short value);
    void Wr_S16(short value);
    void Wr_U32(unsigned value);
    void Wr_S32(unsigned value);

private:
    void ByteAtPos(unsigned pos, unsigned char value);

    unsigned m_nSize;
    unsigned m_nPos;
    unsigned char* m_pBuffer;
};

// Reader and writer over the same buffer, each with its own cursor. Calls to the shared names
// must name the base (CBitStreamI::GetPos()).
class CBitStreamIO : public CBitStreamI, public CBitStreamO
{
public:
    explicit CBitStreamIO(CArray<unsigned char>& array);
    CBitStreamIO(void* data, unsigned sizeBits);
};

} // namespace Tirra
