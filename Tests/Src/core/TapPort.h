// The program's MIDI port adapter with a tap on its sending side: every frame a protocol client
// sends is recorded with the time it was handed to the port. With forward off, nothing reaches
// a stream and answers are fed in by the test.
#pragma once

#include <chrono>
#include <vector>

#include <Oskel/Port/PortMIDI.h>

using Bytes = std::vector<unsigned char>;

class CTapPort : public Oskel::Port::CPortMIDI
{
public:
    using TClock = std::chrono::steady_clock;
    struct SFrame
    {
        Bytes bytes;
        TClock::time_point at;
    };

    explicit CTapPort(bool forward) : CPortMIDI(26), m_bForward(forward) {}

    int SendAsync(Tirra::Port::CProtocolBase* protocol, const Tirra::CBitStreamO& stream) override
    {
        const unsigned char* begin = stream.GetBuffer();
        sent.push_back({Bytes(begin, begin + stream.GetPos() / 8), TClock::now()});
        if (m_bForward)
            return CPortMIDI::SendAsync(protocol, stream);
        return int(sent.size());
    }

    // Hands a frame to the framing as if it had arrived from the instrument.
    int Inject(const Bytes& frame)
    {
        Tirra::CBitStreamI in(frame.data(), unsigned(frame.size()) * 8);
        return OnReceive(in);
    }

    std::vector<SFrame> sent;

private:
    bool m_bForward;
};
