#include <messaging/Checksum.h>

namespace Tirra
{
namespace Checksum
{

namespace
{
// Sum of the bytes modulo 2^32. Whole blocks of `Block` bytes are summed in an inner loop of
// fixed length that the compiler turns into vector code; the tail is summed byte by byte.
// Since 256 and 65536 divide 2^32, the 8- and 16-bit sums are this sum cut to width.
template <unsigned Block> unsigned Sum(const void* data, unsigned len)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned sum = 0;
    for (; len >= Block; len -= Block, p += Block)
    {
        unsigned block = 0;
        for (unsigned i = 0; i < Block; ++i)
            block += p[i];
        sum += block;
    }
    for (; len > 0; --len)
        sum += *p++;
    return sum;
}
} // namespace

unsigned char Get8(const void* data, unsigned len, unsigned char start)
{
    return static_cast<unsigned char>(start + Sum<32>(data, len));
}

unsigned short Get16(const void* data, unsigned len, unsigned short start)
{
    return static_cast<unsigned short>(start + Sum<16>(data, len));
}

unsigned Get32(const void* data, unsigned len, unsigned start)
{
    return start + Sum<8>(data, len);
}

} // namespace Checksum
} // namespace Tirra
