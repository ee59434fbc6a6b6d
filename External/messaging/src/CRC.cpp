#include <messaging/CRC.h>

namespace Tirra
{
namespace CRC
{

unsigned short g_crc16[256];
unsigned g_crc32[256];

namespace
{
// s_crc32Wide[k][i] is the CRC-32 register contribution of byte i followed by k + 1 zero bytes;
// with g_crc32 they let CCRC32 fold eight bytes per step (slicing by eight).
unsigned s_crc32Wide[7][256];

inline unsigned Load32LE(const unsigned char* p)
{
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8) |
           (static_cast<unsigned>(p[2]) << 16) | (static_cast<unsigned>(p[3]) << 24);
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
        unsigned crc = g_crc32[i];
        for (unsigned k = 0; k < 7; ++k)
        {
            crc = (crc >> 8) ^ g_crc32[crc & 0xFF];
            s_crc32Wide[k][i] = crc;
        }
    }
}

void CCRC16::CalcBuffer(const void* data, unsigned len)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned crc = m_crc;
    if ((len & 1) != 0)
    {
        crc = ((crc << 8) ^ g_crc16[(crc >> 8) ^ *p++]) & 0xFFFF;
        --len;
    }
    for (; len > 0; len -= 2, p += 2)
    {
        crc = ((crc << 8) ^ g_crc16[(crc >> 8) ^ p[0]]) & 0xFFFF;
        crc = ((crc << 8) ^ g_crc16[(crc >> 8) ^ p[1]]) & 0xFFFF;
    }
    m_crc = static_cast<unsigned short>(crc);
}

void CCRC32::CalcBuffer(const void* data, unsigned len)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned crc = m_crc;
    for (; len >= 8; len -= 8, p += 8)
    {
        const unsigned low = Load32LE(p) ^ crc;
        const unsigned high = Load32LE(p + 4);
        crc = s_crc32Wide[6][low & 0xFF] ^ s_crc32Wide[5][(low >> 8) & 0xFF] ^
              s_crc32Wide[4][(low >> 16) & 0xFF] ^ s_crc32Wide[3][low >> 24] ^
              s_crc32Wide[2][high & 0xFF] ^ s_crc32Wide[1][(high >> 8) & 0xFF] ^
              s_crc32Wide[0][(high >> 16) & 0xFF] ^ g_crc32[high >> 24];
    }
    for (; len > 0; --len)
        crc = (crc >> 8) ^ g_crc32[(crc ^ *p++) & 0xFF];
    m_crc = crc;
}

} // namespace CRC
} // namespace Tirra
