#pragma once
// Byte sums: start plus the sum of len unsigned bytes, modulo 2^8, 2^16 or 2^32.

namespace Tirra
{
namespace Checksum
{

unsigned char Get8(const void* data, unsigned len, unsigned char start);
unsigned short Get16(const void* data, unsigned len, unsigned short start);
unsigned Get32(const void* data, unsigned len, unsigned start);

} // namespace Checksum
} // namespace Tirra
