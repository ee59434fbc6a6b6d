// Arbitrary bytes as one received SysEx frame.
#include "FuzzFrames.h"

#include <messaging/CRC.h>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    TestPorts::CMIDIPort port(0x1A);
    FuzzFrames::FuzzOne(port, data, size, 9,
                        [](TestPorts::Bytes& frame)
                        {
                            const unsigned n = static_cast<unsigned>(frame.size());
                            // The next to last byte takes the top seven bits of the CRC-16 over
                            // everything before it, so bit 7 stays clear: a CRC of 0x2B38 gives
                            // 0x15.
                            frame[n - 2] = static_cast<unsigned char>(
                                (Tirra::CRC::CCRC16(frame.data(), n - 2).Get() >> 9) & 0x7F);
                        });
    return 0;
}
