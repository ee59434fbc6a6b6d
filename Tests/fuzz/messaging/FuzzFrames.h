#pragma once
// One fuzz input = one received frame. It goes to a port with both protocols registered, once as
// it is and once sealed (its checksum made right) so that the fuzzer reaches the messages behind
// the frame check. Every data block that reaches a handler is then written again as a file data
// message into an exactly sized 342-byte send buffer and, if it fits, received again: the block
// must come back unchanged.

#include "RecordingProtocols.h"
#include "TestPorts.h"

#include <cstdlib>
#include <memory>

namespace FuzzFrames
{

template <class Port> void CheckDataRoundTrip(const std::vector<unsigned char>& block)
{
    Port port(0x1A);
    TestPorts::CRecordingProgDump dump(port);
    Tirra::Protocol::ProgDump::CDtaPerf_File msg(&dump, 11);
    msg.SetH1(0x40);
    msg.SetData(block.data(), static_cast<unsigned>(block.size()));

    const auto buffer = std::make_unique<unsigned char[]>(342);
    Tirra::CBitStreamO stream(buffer.get(), 342 * 8);
    const unsigned length = msg.Write(&stream);
    if (length == 0)
        return; // refused: larger than the send buffer holds
    if (length > 342)
        std::abort();
    TestPorts::Receive(port, TestPorts::Bytes(buffer.get(), buffer.get() + length));
    if (dump.data.size() != 1 || dump.data[0].block != block)
        std::abort();
}

// seal(frame): makes the frame's checksum (and length) right; frame is long enough for it.
template <class Port, class Seal>
void FuzzOne(Port& port, const unsigned char* data, size_t size, size_t minSize, Seal seal)
{
    TestPorts::CRecordingCtrl ctrl(port);
    TestPorts::CRecordingProgDump dump(port);
    TestPorts::Bytes frame(data, data + size);
    TestPorts::Receive(port, frame);
    if (size >= minSize)
    {
        seal(frame);
        TestPorts::Receive(port, frame);
    }
    for (const TestPorts::SDataSeen& seen : dump.data)
        CheckDataRoundTrip<Port>(seen.block);
}

} // namespace FuzzFrames
