// Frames as the instrument would send them, written by the messaging library's own message
// classes on a peer port of model 0x1A.
#pragma once

#include <vector>

#include <messaging/Ctrl.h>
#include <messaging/PortMIDIBase.h>
#include <messaging/ProgDump.h>

using Bytes = std::vector<unsigned char>;

// Stands in for a real port so that the message classes have one to be built on. Nothing is
// transmitted: the four sending methods ignore the stream and return fixed values, and the bytes a
// test wants come from CPeer::Frame instead.
class CPeerPort : public Tirra::Port::CPortMIDIBase
{
public:
    CPeerPort() : CPortMIDIBase(0x1A) {}
    int Send(Tirra::Port::CProtocolBase*, const Tirra::CBitStreamO&) override { return 0; }
    int SendAsync(Tirra::Port::CProtocolBase*, const Tirra::CBitStreamO&) override { return 0; }
    int Reply(Tirra::Port::CProtocolBase*, const Tirra::CBitStreamO&) override { return 0; }
    int ReplyAsync(Tirra::Port::CProtocolBase*, const Tirra::CBitStreamO&) override { return -1; }
    std::string GetNativeErrorString(const Tirra::Port::SResult&) const override { return {}; }
};

class CPeerCtrl : public Tirra::Protocol::Ctrl::CCtrlBase
{
public:
    explicit CPeerCtrl(CPeerPort& port) : CCtrlBase(&port) {}
};

class CPeerProgDump : public Tirra::Protocol::ProgDump::CProgDumpBase
{
public:
    explicit CPeerProgDump(CPeerPort& port) : CProgDumpBase(&port, 300, 11, 5) {}
};

// The instrument's side: builds the frames of its answers.
class CPeer
{
public:
    // Lets the message write itself into a stack buffer and returns a copy of the bytes used. The
    // stream takes its capacity in bits, hence the factor 8, while the result of Write is used as
    // a byte count. A whole frame has to fit in 512 bytes, which limits the body given to Data.
    Bytes Frame(const Tirra::Port::CMsgBase& msg) const
    {
        unsigned char buffer[512];
        Tirra::CBitStreamO out(buffer, sizeof(buffer) * 8);
        const unsigned n = msg.Write(&out);
        return Bytes(buffer, buffer + n);
    }

    // The result is cast without a check, so a test can also send a number that EResult does not
    // name.
    Bytes VersionSpec(unsigned result, unsigned short version, unsigned short build)
    {
        Tirra::Protocol::Ctrl::CRpyVersionSpec msg(&ctrl);
        msg.SetResult(Tirra::Protocol::Ctrl::EResult(result));
        msg.SetVersion(version);
        msg.SetBuild(build);
        return Frame(msg);
    }

    // Protocol 7 version 0 and, when progDump >= 0, protocol 8 in that version.
    Bytes Protocols(int progDump)
    {
        Tirra::Protocol::Ctrl::CRpyProtocol msg(&ctrl);
        msg.SetSupported(Tirra::Port::eProtocolCtrl, true);
        msg.SetVersion(Tirra::Port::eProtocolCtrl, 0);
        if (progDump >= 0)
        {
            msg.SetSupported(Tirra::Port::eProtocolProgDump, true);
            msg.SetVersion(Tirra::Port::eProtocolProgDump, progDump);
        }
        return Frame(msg);
    }

    // TData picks the message class and has to offer the setters used here. The three header
    // values are cut to their low eight bits, so 0x142 would go out as 0x42.
    template <class TData>
    Bytes Data(unsigned bankCode, unsigned entry, unsigned version, const Bytes& body)
    {
        TData msg(&progDump, 11);
        msg.SetH1(static_cast<unsigned char>(bankCode));
        msg.SetH2(static_cast<unsigned char>(entry));
        msg.SetH4(static_cast<unsigned char>(version));
        msg.SetData(body.data(), unsigned(body.size()));
        return Frame(msg);
    }

    template <class TAck> Bytes Ack(unsigned bankCode, unsigned entry, unsigned result)
    {
        TAck msg(&progDump);
        msg.SetBankCode(static_cast<unsigned char>(bankCode));
        msg.SetEntry(static_cast<unsigned char>(entry));
        msg.SetResult(Tirra::Protocol::ProgDump::EResult(result));
        return Frame(msg);
    }

    // Has to stay above ctrl and progDump: members are built in this order, and both take the
    // port's address in their initialisers.
    CPeerPort port;
    CPeerCtrl ctrl{port};
    CPeerProgDump progDump{port};
};
