/*
 * Two test protocols register themselves with a port on construction and take themselves off it on
 * destruction, so the port must outlive them. Each handler adds its own name to calls and, where
 * the message carries something worth checking, puts it in a vector for that kind. The order
 * between different kinds can be read from calls alone, because an index in another vector counts
 * just the messages stored there. The program dump handlers pass through four private helpers, one
 * for each shape of message.
 */
#pragma once
// Both protocols with handlers that record every message that reaches them, in arrival order.
// A received data block is copied, since it is valid only during its handler.

#include <messaging/Ctrl.h>
#include <messaging/ProgDump.h>

#include <string>
#include <vector>

namespace TestPorts
{

namespace Ctrl = Tirra::Protocol::Ctrl;
namespace PD = Tirra::Protocol::ProgDump;

class CRecordingCtrl : public Ctrl::CCtrlBase
{
public:
    explicit CRecordingCtrl(Tirra::Port::CPortBase& port) : CCtrlBase(&port)
    {
        // Registration waits for the constructor body because the recording vectors exist by then,
        // so a message may arrive from here on.
        port.RegisterProtocol(this);
    }
    // The destructor body runs before the vectors are destroyed, so the port lets go of the
    // protocol while its handlers can still store.
    ~CRecordingCtrl() override { m_pPort->UnregisterProtocol(this); }

    // Names of the handlers called, e.g. "OnRequest(CQryVersion)".
    std::vector<std::string> calls;
    std::vector<Ctrl::CRpyVersion> rpyVersion;
    std::vector<Ctrl::CRpyProtocol> rpyProtocol;
    std::vector<Ctrl::CReqReboot> reqReboot;
    std::vector<Ctrl::CReqBoot> reqBoot;
    std::vector<Ctrl::CQryVersionSpec> qryVersionSpec;
    std::vector<Ctrl::CRpyVersionSpec> rpyVersionSpec;
    std::vector<Ctrl::CReqSetSerial> reqSetSerial;
    std::vector<Ctrl::CAckSetSerial> ackSetSerial;

    // This query and the next leave a name in calls and nothing else.
    void OnRequest(const Ctrl::CQryVersion&) override
    {
        calls.emplace_back("OnRequest(CQryVersion)");
    }
    void OnRequest(const Ctrl::CQryProtocol&) override
    {
        calls.emplace_back("OnRequest(CQryProtocol)");
    }
    void OnRequest(const Ctrl::CReqReboot& m) override
    {
        calls.emplace_back("OnRequest(CReqReboot)");
        reqReboot.push_back(m);
    }
    void OnRequest(const Ctrl::CReqBoot& m) override
    {
        calls.emplace_back("OnRequest(CReqBoot)");
        reqBoot.push_back(m);
    }
    void OnRequest(const Ctrl::CQryVersionSpec& m) override
    {
        calls.emplace_back("OnRequest(CQryVersionSpec)");
        qryVersionSpec.push_back(m);
    }
    void OnRequest(const Ctrl::CReqSetSerial& m) override
    {
        calls.emplace_back("OnRequest(CReqSetSerial)");
        reqSetSerial.push_back(m);
    }
    void OnReply(const Ctrl::CRpyVersion& m) override
    {
        calls.emplace_back("OnReply(CRpyVersion)");
        rpyVersion.push_back(m);
    }
    void OnReply(const Ctrl::CRpyProtocol& m) override
    {
        calls.emplace_back("OnReply(CRpyProtocol)");
        rpyProtocol.push_back(m);
    }
    void OnReply(const Ctrl::CRpyVersionSpec& m) override
    {
        calls.emplace_back("OnReply(CRpyVersionSpec)");
        rpyVersionSpec.push_back(m);
    }
    void OnReply(const Ctrl::CAckSetSerial& m) override
    {
        calls.emplace_back("OnReply(CAckSetSerial)");
        ackSetSerial.push_back(m);
    }
};

// What a data message carried.
struct SDataSeen
{
    unsigned char h1, h2, h3, h4;
    std::string name;
    std::vector<unsigned char> block;
    // True if the message's data pointer was the protocol's own conversion buffer. It is worked
    // out inside the handler, since block is a copy with an address of its own.
    bool pointsAtConvBuffer;
};

class CRecordingProgDump : public PD::CProgDumpBase
{
public:
    // The base takes the buffer size before the mask, the reverse of the order here. Both are
    // unsigned, so swapped arguments would still compile.
    explicit CRecordingProgDump(Tirra::Port::CPortBase& port, unsigned headerMask = 11,
                                unsigned convBufferSize = 300)
        : CProgDumpBase(&port, convBufferSize, headerMask, 5)
    {
        port.RegisterProtocol(this);
    }
    ~CRecordingProgDump() override { m_pPort->UnregisterProtocol(this); }

    std::vector<std::string> calls;
    // Three kinds of message share this vector, so a test needs calls to tell which one a value
    // came from.
    std::vector<unsigned> values; // CReqSendCC and the edit-buffer queries
    // Patch and performance queries share both vectors, and equal indexes belong to one query.
    // After a patch query and then a performance query, index 1 holds the performance one.
    std::vector<unsigned char> qryBank, qryEntry;
    // Filled in step with ackResult: index i in all three describes the same acknowledgement.
    std::vector<unsigned char> ackBank, ackEntry;
    std::vector<PD::EResult> ackResult;
    std::vector<SDataSeen> data;

    void OnRequest(const PD::CReqSendCC& m) override { Value("OnRequest(CReqSendCC)", m); }
    void OnQuery(const PD::CQryPatch_EditBuffer& m) override
    {
        Value("OnQuery(CQryPatch_EditBuffer)", m);
    }
    void OnData(const PD::CDtaPatch_EditBuffer& m) override
    {
        Data("OnData(CDtaPatch_EditBuffer)", m);
    }
    void OnQuery(const PD::CQryPatch_File& m) override { Query("OnQuery(CQryPatch_File)", m); }
    void OnData(const PD::CDtaPatch_File& m) override { Data("OnData(CDtaPatch_File)", m); }
    void OnAck(const PD::CAckPatch_File& m) override { Ack("OnAck(CAckPatch_File)", m); }
    void OnQuery(const PD::CQryPerf_EditBuffer& m) override
    {
        Value("OnQuery(CQryPerf_EditBuffer)", m);
    }
    void OnData(const PD::CDtaPerf_EditBuffer& m) override
    {
        Data("OnData(CDtaPerf_EditBuffer)", m);
    }
    void OnQuery(const PD::CQryPerf_File& m) override { Query("OnQuery(CQryPerf_File)", m); }
    void OnData(const PD::CDtaPerf_File& m) override { Data("OnData(CDtaPerf_File)", m); }
    void OnAck(const PD::CAckPerf_File& m) override { Ack("OnAck(CAckPerf_File)", m); }

private:
    void Value(const char* call, const PD::CValueMsgBase& m)
    {
        calls.emplace_back(call);
        values.push_back(m.GetValue());
    }
    void Query(const char* call, const PD::CQryFileBase& m)
    {
        calls.emplace_back(call);
        qryBank.push_back(m.GetBankCode());
        qryEntry.push_back(m.GetEntry());
    }
    void Ack(const char* call, const PD::CAckFileBase& m)
    {
        calls.emplace_back(call);
        ackBank.push_back(m.GetBankCode());
        ackEntry.push_back(m.GetEntry());
        ackResult.push_back(m.GetResult());
    }
    // The length counts bytes from the data pointer, so a message of length 0 gives an empty
    // block.
    void Data(const char* call, const PD::CDtaBase& m)
    {
        calls.emplace_back(call);
        data.push_back({m.GetH1(), m.GetH2(), m.GetH3(), m.GetH4(), m.GetName(),
                        std::vector<unsigned char>(m.GetData(), m.GetData() + m.GetLength()),
                        m.GetData() == GetConvBuffer()});
    }
};

} // namespace TestPorts
