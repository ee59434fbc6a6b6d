// A protocol and a message for tests of the MIDI port adapter.
#pragma once

#include <messaging/Port.h>

#include <cstdint>
#include <vector>

namespace Kettro::Test
{

// Protocol id 9 (unused by the instrument); records what reaches it.
class CTestProtocol : public Tirra::Port::CProtocolBase
{
public:
    struct SReceived
    {
        unsigned sizeBits;
        Tirra::Port::SInfoI info;
        std::vector<uint8_t> payload;
    };

    explicit CTestProtocol(Tirra::Port::CPortBase* port) : CProtocolBase(port, 1) {}

    Tirra::Port::EProtocolID GetProtocolID() const override
    {
        return static_cast<Tirra::Port::EProtocolID>(9);
    }
    void OnReceive(const Tirra::CBitStreamI& stream, const Tirra::Port::SInfoI& info) override
    {
        SReceived r{stream.GetSize(), info, {}};
        for (unsigned i = 0; i < info.nDataSize; ++i)
            r.payload.push_back(stream.Rd_U8());
        received.push_back(r);
    }
    void OnSendDone(int transactionID) override { done.push_back(transactionID); }

    std::vector<SReceived> received;
    std::vector<int> done;
};

// Message id 3 of the test protocol with a payload of 7-bit bytes.
class CTestMsg : public Tirra::Port::CMsgBase
{
public:
    CTestMsg(Tirra::Port::CProtocolBase* protocol, std::vector<uint8_t> payload)
        : CMsgBase(protocol), m_payload(std::move(payload))
    {
    }

    unsigned Write(Tirra::CBitStreamO* stream) const override
    {
        MsgProlog(stream, 3);
        for (uint8_t b : m_payload)
            stream->Wr_U8(b);
        MsgEpilog(stream);
        return stream->GetPos() / 8;
    }
    unsigned Read(const Tirra::CBitStreamI&) override { return 0; }

private:
    std::vector<uint8_t> m_payload;
};

} // namespace Kettro::Test
