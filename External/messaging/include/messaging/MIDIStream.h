#pragma once
// 7-bit streams for System Exclusive data: values are packed as one unbroken bit string, seven
// data bits per byte, most significant bit first. Packed bit q is the bit with mask
// 0x40 >> (q % 7) in byte q / 7. A writer clears bit 7 of every byte it touches and leaves the
// other bits it does not address alone; a reader never looks at bit 7.
//
// An n-bit value padded to whole bytes takes ceil(n / 7) bytes; a block of k bytes takes
// ceil(8k / 7) bytes.
//
// Contract: positions count packed bits, sizes count bytes. Nothing is checked: a writer needs
// ceil(bits / 7) bytes from its start, a reader must not ask for more than 7 * GetSize() bits.
// The streams never own their buffer.

#include <messaging/Array.h>
#include <messaging/BitStream.h>

namespace Tirra
{

class CMIDIStreamI
{
public:
    // Starts at the byte holding the bit stream's cursor (rounded down) and spans the rest of
    // its buffer; the bit stream is not moved.
    explicit CMIDIStreamI(const CBitStreamI& stream);
    explicit CMIDIStreamI(const CArray<unsigned char>& array);
    CMIDIStreamI(const unsigned char* data, unsigned size);
    virtual ~CMIDIStreamI() = default;

    unsigned GetBitPos() const { return m_nBitPos; }
    // Whole bytes consumed: the packed bit position / 7, rounded down.
    unsigned GetPos() const { return m_nBitPos / 7; }
    // Packed bit position = bytePos * 7; returns the previous GetPos().
    unsigned SetPos(unsigned bytePos) const;
    unsigned GetSize() const { return m_nSize; }
    const unsigned char* GetBuffer() const { return m_pBuffer; }

    bool Rd_Bit() const;
    // n = 0..32; n = 0 gives 0. Rd_S sign-extends from bit n - 1.
    unsigned Rd_U(unsigned n) const;
    int Rd_S(unsigned n) const;
    unsigned char Rd_U7() const;
    signed char Rd_S7() const;
    unsigned char Rd_U8() const;
    signed char Rd_S8() const;
    unsigned short Rd_U16() const;
    short Rd_S16() const;
    unsigned Rd_U32() const;
    int Rd_S32() const;
    // len bytes of 8 bits each, as len calls of Rd_U8 would read them (faster from a whole
    // byte position).
    void Rd_Buffer(unsigned char* out, unsigned len) const;

private:
    mutable unsigned m_nBitPos;
    unsigned m_nSize;
    const unsigned char* m_pBuffer;
};

class CMIDIStreamO
{
public:
    explicit CMIDIStreamO(CBitStreamO& stream);
    explicit CMIDIStreamO(CArray<unsigned char>& array);
    CMIDIStreamO(unsigned char* data, unsigned size);
    virtual ~CMIDIStreamO() = default;

    unsigned GetBitPos() const { return m_nBitPos; }
    unsigned GetPos() const { return m_nBitPos / 7; }
    unsigned SetPos(unsigned bytePos);
    unsigned GetSize() const { return m_nSize; }
    unsigned char* GetBuffer() const { return m_pBuffer; }

    void Wr_Bit(bool bit);
    // n = 0..32; the low n bits of value. Wr_S writes the same bits.
    void Wr_U(int value, unsigned n);
    void Wr_S(int value, unsigned n);
    // The low 7 bits.
    void Wr_U7(unsigned char value);
    void Wr_S7(signed char value);
    void Wr_U8(unsigned char value);
    void Wr_S8(signed char value);
    void Wr_U16(unsigned short value);
    void Wr_S16(short value);
    void Wr_U32(unsigned value);
    void Wr_S32(unsigned value);
    // len bytes of 8 bits each, as len calls of Wr_U8 would write them (faster from a whole
    // byte position).
    void Wr_Buffer(const unsigned char* data, unsigned len);

private:
    void Put(unsigned value, unsigned n);

    unsigned m_nBitPos;
    unsigned m_nSize;
    unsigned char* m_pBuffer;
};

class CMIDIStreamIO : public CMIDIStreamI, public CMIDIStreamO
{
public:
    explicit CMIDIStreamIO(CArray<unsigned char>& array);
    CMIDIStreamIO(unsigned char* data, unsigned size);
};

} // namespace Tirra
