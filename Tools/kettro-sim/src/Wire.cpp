/*
 * Translates between raw SysEx frames and the messaging library's typed messages. CWire::Receive
 * hands a frame to the port, and the two protocol objects registered there turn the decoded
 * messages into calls on IWire. In the other direction a CWire method fills in a message, and
 * Answer writes it and passes it to the protocol's Reply. The port then stores the frame instead
 * of sending it, and Answer returns it to the caller. That one stored output is shared by both
 * protocols, so an answer is taken before the next is built.
 */
#include "Wire.h"

#include <messaging/CRC.h>
#include <messaging/Ctrl.h>
#include <messaging/PortMIDIBase.h>
#include <messaging/ProgDump.h>

namespace Sim
{

namespace
{

namespace Ctrl = Tirra::Protocol::Ctrl;
namespace PD = Tirra::Protocol::ProgDump;
using Tirra::CBitStreamI;
using Tirra::CBitStreamO;
using Tirra::Port::CProtocolBase;
using Tirra::Port::SResult;

// The instrument's side of a MIDI port: a frame handed to any of the transport operations is
// kept as the port's last output; nothing is sent from here.
class CSimPort : public Tirra::Port::CPortMIDIBase
{
public:
    CSimPort() : CPortMIDIBase(CWire::s_kModelID) {}

    // The four operations end alike, and the protocol argument is not needed because there is a
    // single output slot. A second frame replaces one that was not taken.
    int Send(CProtocolBase*, const CBitStreamO& stream) override { return Take(stream); }
    int SendAsync(CProtocolBase*, const CBitStreamO& stream) override { return Take(stream); }
    int Reply(CProtocolBase*, const CBitStreamO& stream) override { return Take(stream); }
    int ReplyAsync(CProtocolBase*, const CBitStreamO& stream) override { return Take(stream); }

    std::string GetNativeErrorString(const SResult& result) const override
    {
        switch (result.nCode)
        {
        case 0:
            return "OK";
        case 46:
            return "MIDI Error";
        case 47:
            return "Not a Velmar MIDI Message";
        case 48:
            return "Unknown MIDI Message";
        default:
            return "Unknown MIDI Error";
        }
    }

    // Moving out leaves the slot empty, so a frame cannot be returned twice.
    std::vector<unsigned char> TakeOutput() { return std::move(m_output); }

private:
    int Take(const CBitStreamO& stream)
    {
        const unsigned char* buffer = stream.GetBuffer();
        // The stream position counts bits: 96 bits written become 12 bytes. The copy is needed
        // because the stream's buffer is a local of Answer.
        m_output.assign(buffer, buffer + stream.GetPos() / 8);
        return 0;
    }

    std::vector<unsigned char> m_output;
};

// Writes a message into a buffer of the given size and hands it to its protocol's Reply, as
// an instrument answers.
std::vector<unsigned char> Answer(CSimPort& port, const Tirra::Port::CMsgBase& msg,
                                  unsigned bufferSize)
{
    std::vector<unsigned char> buffer(bufferSize);
    // The stream's capacity is given in bits, so 32 bytes are passed as 256.
    CBitStreamO stream(buffer.data(), bufferSize * 8);
    // A message that could not be written yields an empty vector, and the port is not touched.
    if (msg.Write(&stream) == 0)
        return {};
    msg.GetProtocol()->Reply(stream);
    return port.TakeOutput();
}

// Control protocol as the instrument sees it. The protocol and version-specification queries have
// handler calls of their own; everything else, including replies that an instrument would normally
// send itself, is passed on as descriptive text. The object registers itself with the port, so the
// port must outlive it.
class CSimCtrl : public Ctrl::CCtrlBase
{
public:
    CSimCtrl(CSimPort& port, IWire& handler) : CCtrlBase(&port), m_handler(handler)
    {
        port.RegisterProtocol(this);
    }
    ~CSimCtrl() override { m_pPort->UnregisterProtocol(this); }

    void OnRequest(const Ctrl::CQryVersion&) override
    {
        m_handler.Wire_OnOther("control: version query");
    }
    void OnRequest(const Ctrl::CQryProtocol&) override { m_handler.Wire_OnProtocolQuery(); }
    // Nothing is restarted here; the requested value just becomes part of the text.
    void OnRequest(const Ctrl::CReqReboot& msg) override
    {
        m_handler.Wire_OnOther("control: reboot request (" + std::to_string(msg.GetValue()) + ")");
    }
    void OnRequest(const Ctrl::CReqBoot& msg) override
    {
        m_handler.Wire_OnOther("control: boot request (" + std::to_string(msg.GetValue()) + ")");
    }
    void OnRequest(const Ctrl::CQryVersionSpec& msg) override
    {
        m_handler.Wire_OnVersionSpecQuery(msg.GetValue());
    }
    void OnRequest(const Ctrl::CReqSetSerial& msg) override
    {
        m_handler.Wire_OnOther("control: set-serial request (" + std::to_string(msg.GetValue()) +
                               ")");
    }
    void OnReply(const Ctrl::CRpyVersion&) override
    {
        m_handler.Wire_OnOther("control: version reply");
    }
    void OnReply(const Ctrl::CRpyProtocol&) override
    {
        m_handler.Wire_OnOther("control: protocol-list reply");
    }
    void OnReply(const Ctrl::CRpyVersionSpec&) override
    {
        m_handler.Wire_OnOther("control: version-specification reply");
    }
    void OnReply(const Ctrl::CAckSetSerial&) override
    {
        m_handler.Wire_OnOther("control: set-serial acknowledgement");
    }

private:
    IWire& m_handler;
};

// Program-dump protocol as the instrument sees it. The library's Patch messages stand for drums
// and its Perf messages for kits. File queries and file data reach the handler with their kind,
// while edit-buffer traffic, acknowledgements and send-CC requests are reported as text.
class CSimProgDump : public PD::CProgDumpBase
{
public:
    // The conversion buffer, header mask and version the program uses, so both ends read and
    // write the same forms.
    CSimProgDump(CSimPort& port, IWire& handler)
        : CProgDumpBase(&port, 300, 11, 5), m_handler(handler)
    {
        port.RegisterProtocol(this);
    }
    ~CSimProgDump() override { m_pPort->UnregisterProtocol(this); }

    void OnRequest(const PD::CReqSendCC&) override
    {
        m_handler.Wire_OnOther("prog-dump: send-CC request");
    }
    void OnQuery(const PD::CQryPatch_EditBuffer&) override
    {
        m_handler.Wire_OnOther("prog-dump: drum edit-buffer query");
    }
    void OnData(const PD::CDtaPatch_EditBuffer&) override
    {
        m_handler.Wire_OnOther("prog-dump: drum edit-buffer data");
    }
    void OnQuery(const PD::CQryPatch_File& msg) override
    {
        m_handler.Wire_OnFileQuery(EKind::eDrum, msg.GetBankCode(), msg.GetEntry());
    }
    void OnData(const PD::CDtaPatch_File& msg) override { Data(EKind::eDrum, msg); }
    void OnAck(const PD::CAckPatch_File&) override
    {
        m_handler.Wire_OnOther("prog-dump: drum file acknowledgement");
    }
    void OnQuery(const PD::CQryPerf_EditBuffer&) override
    {
        m_handler.Wire_OnOther("prog-dump: kit edit-buffer query");
    }
    void OnData(const PD::CDtaPerf_EditBuffer&) override
    {
        m_handler.Wire_OnOther("prog-dump: kit edit-buffer data");
    }
    void OnQuery(const PD::CQryPerf_File& msg) override
    {
        m_handler.Wire_OnFileQuery(EKind::eKit, msg.GetBankCode(), msg.GetEntry());
    }
    void OnData(const PD::CDtaPerf_File& msg) override { Data(EKind::eKit, msg); }
    void OnAck(const PD::CAckPerf_File&) override
    {
        m_handler.Wire_OnOther("prog-dump: kit file acknowledgement");
    }

private:
    // A template because the drum and kit messages are separate types with the same getters. H1 is
    // the bank code, H2 the entry and H4 the version, the same layout FileData writes. The data
    // pointer is handed on without a copy.
    template <class TData> void Data(EKind kind, const TData& msg)
    {
        m_handler.Wire_OnFileData(kind, msg.GetH1(), msg.GetH2(), msg.GetH4(), msg.GetData(),
                                  msg.GetLength());
    }

    IWire& m_handler;
};

} // namespace

class CWire::CImpl
{
public:
    explicit CImpl(IWire& handler) : m_ctrl(m_port, handler), m_progDump(m_port, handler) {}

    // Must stay the first member: the protocols register with the port in their constructors and
    // unregister in their destructors, so it has to be built before them and destroyed after them.
    CSimPort m_port;
    CSimCtrl m_ctrl;
    CSimProgDump m_progDump;
};

CWire::CWire(IWire& handler) : m_pImpl(std::make_unique<CImpl>(handler)) {}

// Defined here because unique_ptr needs the complete CImpl to delete it, and the header only
// declares that class.
CWire::~CWire() = default;

int CWire::Receive(const std::vector<unsigned char>& message)
{
    // The stream length is in bits, hence the factor of 8.
    const CBitStreamI stream(message.data(), static_cast<unsigned>(message.size() * 8));
    return m_pImpl->m_port.OnReceive(stream);
}

std::string CWire::GetErrorString(int code)
{
    SResult result;
    result.nCode = code;
    return m_pImpl->m_port.GetErrorString(result);
}

std::vector<unsigned char> CWire::VersionSpecReply(unsigned result, unsigned version,
                                                   unsigned build)
{
    Ctrl::CRpyVersionSpec msg(&m_pImpl->m_ctrl);
    // The plain numbers are converted to the library's types here. Version and build keep their
    // low 16 bits.
    msg.SetResult(static_cast<Ctrl::EResult>(result));
    msg.SetVersion(static_cast<unsigned short>(version));
    msg.SetBuild(static_cast<unsigned short>(build));
    return Answer(m_pImpl->m_port, msg, 32);
}

std::vector<unsigned char> CWire::ProtocolReply(bool progDump, unsigned progDumpVersion)
{
    Ctrl::CRpyProtocol msg(&m_pImpl->m_ctrl);
    msg.SetSupported(Tirra::Port::eProtocolCtrl, true);
    msg.SetVersion(Tirra::Port::eProtocolCtrl, Ctrl::CCtrlBase::kVersion);
    // The control protocol is reported in every case. Without progDump the version argument is
    // ignored and the protocol is left unmarked.
    if (progDump)
    {
        msg.SetSupported(Tirra::Port::eProtocolProgDump, true);
        msg.SetVersion(Tirra::Port::eProtocolProgDump, static_cast<int>(progDumpVersion));
    }
    return Answer(m_pImpl->m_port, msg, 64);
}

std::vector<unsigned char> CWire::FileData(EKind kind, unsigned bankCode, unsigned entry,
                                           unsigned version, const std::vector<unsigned char>& data)
{
    // Prolog, three header bytes, the packed block and the epilog.
    const unsigned size = 7 + 3 + static_cast<unsigned>(data.size() * 8 + 6) / 7 + 2;
    // The kit and drum messages are different types with the same setters, so a generic lambda
    // fills either one.
    auto fill = [&](auto& msg)
    {
        msg.SetH1(static_cast<unsigned char>(bankCode));
        msg.SetH2(static_cast<unsigned char>(entry));
        msg.SetH4(static_cast<unsigned char>(version));
        msg.SetData(data.data(), static_cast<unsigned>(data.size()));
        return Answer(m_pImpl->m_port, msg, size);
    };
    if (kind == EKind::eKit)
    {
        // The 11 is the header mask that CSimProgDump also gives its base class; the two must
        // agree for both directions to use the same form.
        PD::CDtaPerf_File msg(&m_pImpl->m_progDump, 11);
        return fill(msg);
    }
    PD::CDtaPatch_File msg(&m_pImpl->m_progDump, 11);
    return fill(msg);
}

std::vector<unsigned char> CWire::FileAck(EKind kind, unsigned bankCode, unsigned entry,
                                          unsigned result)
{
    auto fill = [&](auto& msg)
    {
        msg.SetBankCode(static_cast<unsigned char>(bankCode));
        msg.SetEntry(static_cast<unsigned char>(entry));
        msg.SetResult(static_cast<PD::EResult>(result));
        return Answer(m_pImpl->m_port, msg, 16);
    };
    // The kind picks the message type, so an acknowledgement must be given the same kind as the
    // data it answers.
    if (kind == EKind::eKit)
    {
        PD::CAckPerf_File msg(&m_pImpl->m_progDump);
        return fill(msg);
    }
    PD::CAckPatch_File msg(&m_pImpl->m_progDump);
    return fill(msg);
}

unsigned char CWire::S_Checksum(const std::vector<unsigned char>& frame)
{
    // Also keeps the subtraction below from wrapping around on a shorter frame.
    if (frame.size() < 2)
        return 0;
    // Leaves out the last two bytes, the checksum itself and the end of the SysEx message. The top
    // seven bits of the CRC are kept, so the result is a valid MIDI data byte: 0xABCD shifted
    // right by 9 gives 0x55.
    const Tirra::CRC::CCRC16 crc(frame.data(), static_cast<unsigned>(frame.size() - 2));
    return static_cast<unsigned char>((crc.Get() >> 9) & 0x7F);
}

void CWire::S_SetModelID(std::vector<unsigned char>* frame, unsigned char modelID)
{
    // Shorter frames are left unchanged; 9 is the prolog of 7 plus the epilog of 2. The model byte
    // is written before the checksum because the checksum covers it, and its top bit is cleared,
    // so 0x9A is stored as 0x1A.
    if (frame->size() < 9)
        return;
    (*frame)[3] = modelID & 0x7F;
    (*frame)[frame->size() - 2] = S_Checksum(*frame);
}

const char* CWire::S_ResultName(unsigned result)
{
    return Tirra::Protocol::ProgDump::GetResultText(result);
}

} // namespace Sim
