#include <messaging/CRC.h>

namespace Tirra
{
namespace CRC
{

unsigned short g_crc16[256];
unsigned g_crc32[256];

namespace
{
// Wide tables for folding many bytes per loop step ("slicing"): entry [k][i] is the register
// contribution of byte i followed by k + 1 zero bytes. Filled with g_crc16 and g_crc32.
constexpr unsigned kWide16 = 8;
constexpr unsigned kWide32 = 16;
unsigned short s_crc16Wide[kWide16 - 1][256];
unsigned s_crc32Wide[kWide32 - 1][256];

inline unsigned Load32LE(const unsigned char* p)
{
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8) |
           (static_cast<unsigned>(p[2]) << 16) | (static_cast<unsigned>(p[3]) << 24);
}

// One step of each CRC, as the tables define it.
inline unsigned Step16(unsigned crc, unsigned char byte)
{
    return ((crc << 8) ^ g_crc16[((crc >> 8) ^ byte) & 0xFF]) & 0xFFFF;
}
inline unsigned Step32(unsigned crc, unsigned char byte)
{
    return (crc >> 8) ^ g_crc32[(crc ^ byte) & 0xFF];
}
} // namespace

// Filled during static initialisation, before main(). Static initialisers of other files run in
// no fixed order relative to this one, so they must not compute CRCs.
CInitCRC g_init;

CInitCRC::CInitCRC()
{
    for (unsigned i = 0; i < 256; ++i)
    {
        unsigned crc16 = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc16 = (crc16 & 0x8000) != 0 ? (crc16 << 1) ^ 0x1021 : crc16 << 1;
        g_crc16[i] = static_cast<unsigned short>(crc16);

        unsigned crc32 = i;
        for (int bit = 0; bit < 8; ++bit)
            crc32 = (crc32 & 1) != 0 ? (crc32 >> 1) ^ 0xEDB88320u : crc32 >> 1;
        g_crc32[i] = crc32;
    }
    for (unsigned i = 0; i < 256; ++i)
    {
        unsigned crc16 = g_crc16[i];
        for (unsigned k = 0; k + 1 < kWide16; ++k)
        {
            crc16 = Step16(crc16, 0);
            s_crc16Wide[k][i] = static_cast<unsigned short>(crc16);
        }
        unsigned crc32 = g_crc32[i];
        for (unsigned k = 0; k + 1 < kWide32; ++k)
        {
            crc32 = Step32(crc32, 0);
            s_crc32Wide[k][i] = crc32;
        }
    }
}

// Both accumulators fold whole blocks through the wide tables and the rest byte by byte; the
// result is that of one table step per byte.

void CCRC16::CalcBuffer(const void* data, unsigned len)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned crc = m_nCRC;
    for (; len >= kWide16; len -= kWide16, p += kWide16)
    {
        crc = s_crc16Wide[6][(crc >> 8) ^ p[0]] ^ s_crc16Wide[5][(crc & 0xFF) ^ p[1]] ^
              s_crc16Wide[4][p[2]] ^ s_crc16Wide[3][p[3]] ^ s_crc16Wide[2][p[4]] ^
              s_crc16Wide[1][p[5]] ^ s_crc16Wide[0][p[6]] ^ g_crc16[p[7]];
    }
    for (; len > 0; --len)
        crc = Step16(crc, *p++);
    m_nCRC = static_cast<unsigned short>(crc);
}

void CCRC32::CalcBuffer(const void* data, unsigned len)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned crc = m_nCRC;
    for (; len >= kWide32; len -= kWide32, p += kWide32)
    {
        const unsigned w0 = Load32LE(p) ^ crc;
        const unsigned w1 = Load32LE(p + 4);
        const unsigned w2 = Load32LE(p + 8);
        const unsigned w3 = Load32LE(p + 12);
        crc = s_crc32Wide[14][w0 & 0xFF] ^ s_crc32Wide[13][(w0 >> 8) & 0xFF] ^
              s_crc32Wide[12][(w0 >> 16) & 0xFF] ^ s_crc32Wide[11][w0 >> 24] ^
              s_crc32Wide[10][w1 & 0xFF] ^ s_crc32Wide[9][(w1 >> 8) & 0xFF] ^
              s_crc32Wide[8][(w1 >> 16) & 0xFF] ^ s_crc32Wide[7][w1 >> 24] ^
              s_crc32Wide[6][w2 & 0xFF] ^ s_crc32Wide[5][(w2 >> 8) & 0xFF] ^
              s_crc32Wide[4][(w2 >> 16) & 0xFF] ^ s_crc32Wide[3][w2 >> 24] ^
              s_crc32Wide[2][w3 & 0xFF] ^ s_crc32Wide[1][(w3 >> 8) & 0xFF] ^
              s_crc32Wide[0][(w3 >> 16) & 0xFF] ^ g_crc32[w3 >> 24];
    }
    for (; len > 0; --len)
        crc = Step32(crc, *p++);
    m_nCRC = crc;
}

} // namespace CRC
} // namespace Tirra
