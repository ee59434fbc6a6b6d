// Arbitrary bytes as one received binary frame.
#include "FuzzFrames.h"

#include <messaging/CRC.h>

namespace
{
// The binary framing with the recording transport; the model id is not used by this framing.
class CBinaryPort : public TestPorts::CUSBPort
{
public:
    explicit CBinaryPort(unsigned char /*modelID*/) {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    CBinaryPort port(0);
    FuzzFrames::FuzzOne(port, data, size, 18,
                        [](TestPorts::Bytes& frame)
                        {
                            const unsigned n = static_cast<unsigned>(frame.size());
                            for (int i = 0; i < 4; ++i)
                                frame[i] = static_cast<unsigned char>(n >> (24 - 8 * i));
                            const unsigned crc = Tirra::CRC::CCRC16(frame.data(), n - 2).Get();
                            frame[n - 2] = static_cast<unsigned char>(crc >> 8);
                            frame[n - 1] = static_cast<unsigned char>(crc);
                        });
    return 0;
}
