#include "Protocol/ProgDump.h"

#include <Oskel/Port/PortMIDI.h>

#include "Texts.h"

namespace Protocol::ProgDump
{
namespace PD = Tirra::Protocol::ProgDump;

namespace
{
constexpr unsigned int kConvBufferSize = 300;
constexpr unsigned int kHeaderMask = 11; // H1 bank code, H2 entry, H4 version

// Acknowledgement results as the instrument sends them.
constexpr unsigned int kAckSuccess = 0;
constexpr unsigned int kAckFileDoesNotExist = 1;
} // namespace

CProgDump::CProgDump(Oskel::Port::CPortMIDI& port, IProgDump& callback)
    : CTransmitBase(port), PD::CProgDumpBase(&port, kConvBufferSize, kHeaderMask,
                                             PD::CProgDumpBase::kVersion),
      m_port(port), m_callback(callback)
{
    GetPort()->RegisterProtocol(this);
}

CProgDump::~CProgDump()
{
    CancelSend();
    GetPort()->UnregisterProtocol(this);
}

void CProgDump::Begin(EState state, unsigned int bank, unsigned int entry)
{
    m_nState = state;
    m_nBank = bank;
    m_nEntry = entry;
    m_nAttempt = 1;
    m_bSent = false;
}

template <class TQuery>
EResult CProgDump::UploadAsync(EState state, unsigned int bank, unsigned int entry)
{
    if (m_nState != eIdle)
        return eBusy;
    TQuery query(this);
    query.SetBankCode(static_cast<unsigned char>(TranslateBank(bank)));
    query.SetEntry(static_cast<unsigned char>(entry));
    Begin(state, bank, entry);
    SendAsyncTimeout(query);
    return eSuccess;
}

template <class TData>
EResult CProgDump::DownloadAsync(EState state, const unsigned char* data, unsigned int size,
                                 unsigned int version, unsigned int bank, unsigned int entry)
{
    if (m_nState != eIdle)
        return eBusy;
    // A larger block would be written past the send buffer.
    if (size > s_kMaxFileSize)
    {
        m_strDetailedResult = Texts::ProgramTooLargeToSend(size, s_kMaxFileSize);
        return eError;
    }
    TData msg(this, kHeaderMask);
    msg.SetH1(static_cast<unsigned char>(TranslateBank(bank)));
    msg.SetH2(static_cast<unsigned char>(entry));
    msg.SetH4(static_cast<unsigned char>(version));
    msg.SetData(data, size);
    Begin(state, bank, entry);
    SendAsyncTimeout(msg);
    return eSuccess;
}

EResult CProgDump::PerfUploadAsync(unsigned int bank, unsigned int entry)
{
    return UploadAsync<PD::CQryPerf_File>(ePerfUpload, bank, entry);
}

EResult CProgDump::PatchUploadAsync(unsigned int bank, unsigned int entry)
{
    return UploadAsync<PD::CQryPatch_File>(ePatchUpload, bank, entry);
}

EResult CProgDump::PerfDownloadAsync(const unsigned char* data, unsigned int size,
                                     unsigned int version, unsigned int bank, unsigned int entry)
{
    return DownloadAsync<PD::CDtaPerf_File>(ePerfDownload, data, size, version, bank, entry);
}

EResult CProgDump::PatchDownloadAsync(const unsigned char* data, unsigned int size,
                                      unsigned int version, unsigned int bank, unsigned int entry)
{
    return DownloadAsync<PD::CDtaPatch_File>(ePatchDownload, data, size, version, bank, entry);
}

void CProgDump::Abort()
{
    if (m_nState == eIdle)
        return;
    CancelSend();
    m_nState = eIdle;
}

void CProgDump::OnSent()
{
    m_bSent = true;
}

// Answers name their slot. An answer for the slot of the request in flight is its answer, also
// when it answers an earlier send of it that timed out; one that comes before any send of the
// request has left answers an earlier request for the same slot and is dropped.
bool CProgDump::IsAwaited(unsigned int bankCode, unsigned int entry) const
{
    return m_bSent && bankCode == TranslateBank(m_nBank) && entry == m_nEntry;
}

// Only the awaited answer ends a request and stops its timer. Anything else (a drum file
// while a kit get waits, an answer for another slot, a late answer to an earlier request or an
// answer to another program's request on the same ports) is dropped and leaves the running
// time-out alone, so the request still ends, at the latest with eNoReply. The port is told, so
// that the MIDI monitor shows the answer as dropped.
bool CProgDump::Accept(EState awaited, EState alsoAwaited, unsigned int bankCode,
                       unsigned int entry)
{
    if (m_nState == eIdle)
    {
        m_port.ReportDropped("dropped: no request waiting");
        return false;
    }
    if ((m_nState != awaited && m_nState != alsoAwaited) || !IsAwaited(bankCode, entry))
    {
        m_port.ReportDropped("stale: not the slot asked for");
        return false;
    }
    CancelSend();
    m_nState = eIdle;
    return true;
}

template <class TData> void CProgDump::HandleData(EState awaited, const TData& msg)
{
    if (!Accept(awaited, awaited, msg.GetH1(), msg.GetH2()))
        return;
    IProgDump::SData data;
    data.nBank = msg.GetH1();
    data.nEntry = msg.GetH2();
    data.nVersion = msg.GetH4();
    data.nSize = msg.GetLength();
    data.pData = msg.GetData();
    m_callback.ProgDump_OnData(eSuccess, data);
}

void CProgDump::HandleAck(EState get, EState send, const PD::CAckFileBase& msg)
{
    const bool wasGet = m_nState == get;
    if (!Accept(get, send, msg.GetBankCode(), msg.GetEntry()))
        return;
    const unsigned int result = msg.GetResult();
    if (wasGet)
    {
        if (result == kAckFileDoesNotExist) // an empty slot: nothing to fetch
        {
            m_callback.ProgDump_OnDone(eSuccess);
            return;
        }
        m_strDetailedResult = result != kAckSuccess ? GetProtocolResultString(PD::EResult(result))
                                                    : Texts::AckWithoutFile();
        m_callback.ProgDump_OnDone(eError);
        return;
    }
    if (result == kAckSuccess)
    {
        m_callback.ProgDump_OnDone(eSuccess);
        return;
    }
    // A refused write names the instrument's code; "file does not exist" (1) and codes without
    // a meaning say nothing more of a write.
    const bool meaningful = result >= PD::eMemoryProtected && result <= PD::eReadError;
    m_strDetailedResult = Texts::WriteRefused(
        result, meaningful ? GetProtocolResultString(PD::EResult(result)) : wxString());
    m_callback.ProgDump_OnDone(eError);
}

void CProgDump::OnData(const PD::CDtaPerf_File& msg)
{
    HandleData(ePerfUpload, msg);
}

void CProgDump::OnData(const PD::CDtaPatch_File& msg)
{
    HandleData(ePatchUpload, msg);
}

void CProgDump::OnAck(const PD::CAckPerf_File& msg)
{
    HandleAck(ePerfUpload, ePerfDownload, msg);
}

void CProgDump::OnAck(const PD::CAckPatch_File& msg)
{
    HandleAck(ePatchUpload, ePatchDownload, msg);
}

// A lost answer is asked for once more; the answer to the first send may still come and then
// answers the request. After the last attempt the client is idle again.
void CProgDump::OnTimeout()
{
    if (m_nState == eIdle)
        return;
    if (m_nAttempt < s_kAttempts)
    {
        ++m_nAttempt;
        ResendAsyncTimeout();
        return;
    }
    const int state = m_nState;
    m_nState = eIdle;
    m_strDetailedResult = Texts::NoReplyFromDrum();
    if (state == ePerfUpload || state == ePatchUpload)
        m_callback.ProgDump_OnData(eNoReply, IProgDump::SData());
    else
        m_callback.ProgDump_OnDone(eNoReply);
}

int CProgDump::SendAsync(const Tirra::CBitStreamO& stream)
{
    return PD::CProgDumpBase::SendAsync(stream);
}

wxString CProgDump::GetResultString(EResult result)
{
    switch (result)
    {
    case eSuccess:
        return "Success";
    case eNoReply:
        return Texts::NoReply();
    case eBusy:
        return "Busy";
    default:
        return "Error";
    }
}

wxString CProgDump::GetProtocolResultString(PD::EResult result)
{
    return PD::GetResultText(result);
}
} // namespace Protocol::ProgDump
