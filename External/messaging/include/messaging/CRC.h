#pragma once
// CRC accumulators. The tables are filled once at start-up by the static object g_init and
// never change afterwards. None of these operations allocates.

namespace Tirra
{
namespace CRC
{

extern unsigned short g_crc16[256];
extern unsigned g_crc32[256];

// Fills g_crc16 and g_crc32 (and the private tables of the wide CRC-32 loop) when constructed.
class CInitCRC
{
public:
    CInitCRC();
};
extern CInitCRC g_init;

// CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, not reflected, no final xor.
// Check value of "123456789": 0x29B1.
class CCRC16
{
public:
    CCRC16() = default;
    CCRC16(const void* data, unsigned len) { CalcBuffer(data, len); }

    // Continues from the current register; feeding a buffer in pieces equals feeding it whole.
    void CalcBuffer(const void* data, unsigned len);
    // The register itself (no final inversion).
    unsigned short Get() const { return m_nCRC; }
    void Reset() { m_nCRC = 0xFFFF; }

private:
    unsigned short m_nCRC = 0xFFFF;
};

// CRC-32 as zlib and IEEE 802.3 compute it: reflected polynomial 0xEDB88320, start
// 0xFFFFFFFF, inverted on Get. Check value of "123456789": 0xCBF43926.
class CCRC32
{
public:
    CCRC32() = default;
    CCRC32(const void* data, unsigned len) { CalcBuffer(data, len); }
    virtual ~CCRC32() = default;

    void CalcBuffer(const void* data, unsigned len);
    unsigned Get() const { return ~m_nCRC; }
    void Reset() { m_nCRC = 0xFFFFFFFF; }

protected:
    unsigned m_nCRC = 0xFFFFFFFF;
};

// As CCRC32, except that a register of 0 reads as 0 instead of 0xFFFFFFFF.
class CCRC32X : public CCRC32
{
public:
    CCRC32X() = default;
    CCRC32X(const void* data, unsigned len) : CCRC32(data, len) {}

    unsigned Get() const { return m_nCRC == 0 ? 0 : ~m_nCRC; }
};

} // namespace CRC
} // namespace Tirra
