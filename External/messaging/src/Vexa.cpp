/*
 * Maps version numbers to format codes and converts them between plain decimal and one hex nibble
 * per decimal digit.
 */
#include <messaging/Vexa.h>

namespace Tirra
{
namespace Vexa
{

bool GetFormat(unsigned version, unsigned* format)
{
    switch (version)
    {
    case 440:
        *format = 4;
        return true;
    case 450:
        *format = 5;
        return true;
    case 464:
        *format = 6;
        return true;
    default:
        *format = 0xFFFF;
        return false;
    }
}

unsigned BCD2Version(unsigned value)
{
    // 464 becomes 0x464; a thousands digit is dropped.
    return (((value / 100) % 10) << 8) | (((value / 10) % 10) << 4) | (value % 10);
}

unsigned Version2BCD(unsigned bcd)
{
    // 0x464 gives 464 again.
    return 100 * ((bcd >> 8) & 0xF) + 10 * ((bcd >> 4) & 0xF) + (bcd & 0xF);
}

} // namespace Vexa
} // namespace Tirra
