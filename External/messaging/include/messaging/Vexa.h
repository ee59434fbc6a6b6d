#pragma once
// Version-code helpers for program files.

namespace Tirra
{
namespace Vexa
{

// Format number of a known file version (440 -> 4, 450 -> 5, 464 -> 6): returns true and sets
// *format. For any other version sets *format = 0xFFFF and returns false.
bool GetFormat(unsigned version, unsigned* format);

// The three lowest decimal digits of value as packed BCD: BCD2Version(123) == 0x123. The names
// read the wrong way round; callers rely on this behaviour, not on the names.
unsigned BCD2Version(unsigned value);
// The decimal number written by the three lowest nibbles: Version2BCD(0x123) == 123.
unsigned Version2BCD(unsigned bcd);

} // namespace Vexa
} // namespace Tirra
