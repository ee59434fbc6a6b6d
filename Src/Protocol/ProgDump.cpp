#include "Protocol/ProgDump.h"

#include <Oskel/Port/PortMIDI.h>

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
    : PD::CProgDumpBase(&port, kConvBufferSize, kHeaderMask, PD::CProgDumpBase::kVersion),
      m_callback(callback)
{
    GetPort()->RegisterProtocol(this);
}

CProgDump::~CProgDump()
{
    StopTimerIfRunning();
    GetPort()->UnregisterProtocol(this);
}

template <class TQuery>
EResult CProgDump::UploadAsync(EState state, unsigned int bank, unsigned int entry)
{
    if (m_nState != eIdle)
        return eBusy;
    TQuery query(this);
    query.SetBankCode(static_cast<unsigned char>(TranslateBank(bank)));
    query.SetEntry(static_cast<unsigned char>(entry));
    SendAsyncTimeout(query);
    m_nState = state;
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
        m_strDetailedResult =
            wxString::Format("Program is too large (%u bytes, max is %u)", size, s_kMaxFileSize);
        return eError;
    }
    TData msg(this, kHeaderMask);
    msg.SetH1(static_cast<unsigned char>(TranslateBank(bank)));
    msg.SetH2(static_cast<unsigned char>(entry));
    msg.SetH4(static_cast<unsigned char>(version));
    msg.SetData(data, size);
    SendAsyncTimeout(msg);
    m_nState = state;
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

// Only the awaited answer ends a request and stops its timer. A stray answer (a kit file
// while a drum get waits, an acknowledgement nobody asked for) is dropped and leaves the
// running time-out alone, so the request still ends, at the latest with eNoReply.
template <class TData> void CProgDump::HandleData(EState awaited, const TData& msg)
{
    if (m_nState != awaited)
        return;
    StopTimer();
    m_nState = eIdle;
    IProgDump::SData data;
    data.nBank = msg.GetH1();
    data.nEntry = msg.GetH2();
    data.nVersion = msg.GetH4();
    data.nSize = msg.GetLength();
    data.pData = msg.GetData();
    m_callback.ProgDump_OnData(eSuccess, data);
}

void CProgDump::HandleAck(EState get, EState send, unsigned int result)
{
    if (m_nState == get)
    {
        StopTimer();
        m_nState = eIdle;
        if (result == kAckFileDoesNotExist) // an empty slot: nothing to fetch
        {
            m_callback.ProgDump_OnDone(eSuccess);
            return;
        }
        if (result != kAckSuccess)
            m_strDetailedResult = GetProtocolResultString(PD::EResult(result));
        m_callback.ProgDump_OnDone(eError);
    }
    else if (m_nState == send)
    {
        StopTimer();
        m_nState = eIdle;
        if (result == kAckSuccess)
        {
            m_callback.ProgDump_OnDone(eSuccess);
            return;
        }
        m_strDetailedResult = GetProtocolResultString(PD::EResult(result));
        m_callback.ProgDump_OnDone(eError);
    }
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
    HandleAck(ePerfUpload, ePerfDownload, msg.GetResult());
}

void CProgDump::OnAck(const PD::CAckPatch_File& msg)
{
    HandleAck(ePatchUpload, ePatchDownload, msg.GetResult());
}

// The state is kept: the client stays busy until the awaited answer arrives late.
void CProgDump::OnTimeout()
{
    m_strDetailedResult = "No reply from drum";
    if (m_nState == ePerfUpload || m_nState == ePatchUpload)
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
        return "No reply";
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
