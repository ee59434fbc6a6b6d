#pragma once

// The instrument's end of the messaging library: a MIDI port base that collects the frames it is
// asked to send, and the control and program-dump protocols seen from the instrument's side.
// Everything that touches the library's framing and messages is here.

#include "kettro-sim/Banks.h"

#include <memory>
#include <string>
#include <vector>

namespace Sim
{

// What arrives from the peer, already unframed and checked.
class IWire
{
public:
    IWire() = default;
    virtual ~IWire() = default;
    IWire(const IWire&) = delete;
    IWire& operator=(const IWire&) = delete;

    virtual void Wire_OnVersionSpecQuery(unsigned value) = 0;
    virtual void Wire_OnProtocolQuery() = 0;
    virtual void Wire_OnFileQuery(EKind kind, unsigned bankCode, unsigned entry) = 0;
    // data is valid only during the call.
    virtual void Wire_OnFileData(EKind kind, unsigned bankCode, unsigned entry, unsigned version,
                                 const unsigned char* data, unsigned size) = 0;
    // A message the instrument takes note of but does not act on.
    virtual void Wire_OnOther(const std::string& meaning) = 0;
};

class CWire
{
public:
    static constexpr unsigned char s_kModelID = 0x1A;

    explicit CWire(IWire& handler);
    ~CWire();
    CWire(const CWire&) = delete;
    CWire& operator=(const CWire&) = delete;

    // Checks and dispatches one complete SysEx message. Returns 0 when the framing accepted it
    // (whether or not a protocol acted on it), else the framework's code for the rejection.
    int Receive(const std::vector<unsigned char>& message);
    std::string GetErrorString(int code);

    // Complete frames of the instrument's answers.
    std::vector<unsigned char> VersionSpecReply(unsigned result, unsigned version, unsigned build);
    std::vector<unsigned char> ProtocolReply(bool progDump, unsigned progDumpVersion);
    std::vector<unsigned char> FileData(EKind kind, unsigned bankCode, unsigned entry,
                                        unsigned version, const std::vector<unsigned char>& data);
    std::vector<unsigned char> FileAck(EKind kind, unsigned bankCode, unsigned entry,
                                       unsigned result);

    // Rewrites byte 3 of a frame and its checksum, as an instrument of another model would
    // send it.
    static void S_SetModelID(std::vector<unsigned char>* frame, unsigned char modelID);
    // The checksum byte a frame should carry.
    static unsigned char S_Checksum(const std::vector<unsigned char>& frame);

    // The text for a wire result code of the program-dump acknowledgement.
    static const char* S_ResultName(unsigned result);

private:
    class CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};

} // namespace Sim
