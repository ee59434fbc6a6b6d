#pragma once
// Concrete ports for tests and fuzzing: the framing of the library with a transport that keeps
// every frame it is asked to send, and a protocol that records what reaches it.

#include <messaging/PortMIDIBase.h>
#include <messaging/CRC.h>

#include <initializer_list>

#include <string>
#include <vector>

namespace TestPorts
{

using Bytes = std::vector<unsigned char>;

// The bytes a written stream holds: from the buffer start up to the cursor.
inline Bytes FrameOf(const Tirra::CBitStreamO& stream)
{
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetPos() / 8);
}

// Appends the checksum byte and F7 to the bytes of a SysEx frame.
inline Bytes Seal(Bytes frame)
{
    const unsigned crc =
        Tirra::CRC::CCRC16(frame.data(), static_cast<unsigned>(frame.size())).Get();
    frame.push_back(static_cast<unsigned char>((crc >> 9) & 0x7F));
    frame.push_back(0xF7);
    return frame;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Hands one received frame to the port as its transport would, in an exactly sized heap buffer
// so that the sanitizer build catches any read outside it.
template <class Port> int Receive(Port& port, const Bytes& frame)
{
    std::vector<unsigned char> copy(frame);
    copy.shrink_to_fit();
    Tirra::CBitStreamI stream(copy.empty() ? nullptr : copy.data(),
                              static_cast<unsigned>(copy.size() * 8));
    return port.OnReceive(stream);
}

template <class Framing> class CRecordingPort : public Framing
{
public:
    using Framing::Framing;

    struct SSent
    {
        Tirra::Port::CProtocolBase* protocol;
        Bytes frame;
    };
    std::vector<SSent> sent;
    int nextTransaction = 100;

    int Send(Tirra::Port::CProtocolBase* protocol, const Tirra::CBitStreamO& stream) override
    {
        sent.push_back({protocol, FrameOf(stream)});
        return 1;
    }
    int SendAsync(Tirra::Port::CProtocolBase* protocol, const Tirra::CBitStreamO& stream) override
    {
        sent.push_back({protocol, FrameOf(stream)});
        return nextTransaction++;
    }
    int Reply(Tirra::Port::CProtocolBase* protocol, const Tirra::CBitStreamO& stream) override
    {
        return Send(protocol, stream);
    }
    int ReplyAsync(Tirra::Port::CProtocolBase* protocol, const Tirra::CBitStreamO& stream) override
    {
        return SendAsync(protocol, stream);
    }
    std::string GetNativeErrorString(const Tirra::Port::SResult& result) const override
    {
        return result.nCode == 0 ? "OK" : "native " + std::to_string(result.nCode);
    }
};

using CMIDIPort = CRecordingPort<Tirra::Port::CPortMIDIBase>;

// A protocol of any id and version that records every call; registers itself while it lives.
class CRecordingProtocol : public Tirra::Port::CProtocolBase
{
public:
    struct SReceived
    {
        Tirra::Port::SInfoI info;
        Bytes payload;
    };

    CRecordingProtocol(Tirra::Port::CPortBase& port, unsigned id, unsigned version)
        : CProtocolBase(&port, version), m_id(id)
    {
        port.RegisterProtocol(this);
    }
    ~CRecordingProtocol() override { m_pPort->UnregisterProtocol(this); }

    void OnReceive(const Tirra::CBitStreamI& stream, const Tirra::Port::SInfoI& info) override
    {
        const unsigned char* start = stream.GetBuffer() + stream.GetPos() / 8;
        received.push_back({info, Bytes(start, start + info.nDataSize)});
    }
    void OnSendDone(int transactionID) override { sendDone.push_back(transactionID); }
    void OnOpen() override { ++opened; }
    void OnClose() override { ++closed; }
    void OnError(const Tirra::Port::SResult& result) override { errors.push_back(result.nCode); }
    Tirra::Port::EProtocolID GetProtocolID() const override
    {
        return static_cast<Tirra::Port::EProtocolID>(m_id);
    }

    std::vector<SReceived> received;
    std::vector<int> sendDone;
    std::vector<int> errors;
    int opened = 0;
    int closed = 0;

private:
    unsigned m_id;
};

// A message with a given id whose payload is a list of plain bytes.
class CRawMsg : public Tirra::Port::CMsgBase
{
public:
    CRawMsg(Tirra::Port::CProtocolBase* protocol, unsigned id, Bytes payload)
        : CMsgBase(protocol), m_id(id), m_payload(std::move(payload))
    {
    }
    unsigned Write(Tirra::CBitStreamO* stream) const override
    {
        MsgProlog(stream, m_id);
        for (unsigned char b : m_payload)
            stream->Wr_U8(b);
        MsgEpilog(stream);
        return stream->GetPos() / 8;
    }
    unsigned Read(const Tirra::CBitStreamI& stream) override
    {
        Tirra::Port::SInfoI info;
        MsgProlog(stream, m_id, &info);
        m_payload.clear();
        for (unsigned i = 0; i < info.nDataSize; ++i)
            m_payload.push_back(stream.Rd_U8());
        MsgEpilog(stream);
        return stream.GetPos() / 8;
    }

private:
    unsigned m_id;
    Bytes m_payload;
};

// Writes a message into a fresh buffer and returns the frame.
inline Bytes WriteFrame(const Tirra::Port::CMsgBase& msg, unsigned bufferSize = 400)
{
    Bytes buffer(bufferSize, 0);
    Tirra::CBitStreamO stream(buffer.data(), bufferSize * 8);
    const unsigned length = msg.Write(&stream);
    buffer.resize(length);
    return buffer;
}

} // namespace TestPorts
