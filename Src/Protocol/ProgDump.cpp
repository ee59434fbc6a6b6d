#include "Protocol/ProgDump.h"

#include <algorithm>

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
    CancelSend();
    GetPort()->UnregisterProtocol(this);
}

void CProgDump::Begin(EState state, unsigned int bank, unsigned int entry)
{
    m_nState = state;
    m_nBank = bank;
    m_nEntry = entry;
    m_nAttempt = 1;
    m_nSends = 0;
    m_nStaleOfRequest = 0;
    m_bSetAside = false;
    m_bOnWire = false;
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
        m_strDetailedResult =
            wxString::Format("Program is too large (%u bytes, max is %u)", size, s_kMaxFileSize);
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
    if (m_bOnWire)
        NoteStaleAnswer();
    m_nState = eIdle;
}

void CProgDump::OnSent()
{
    m_bOnWire = true;
}

// An answer to a request that is no longer awaited may still be on its way. Data messages
// name their slot and are matched; acknowledgements do not, so the next one is set aside.
// An answer later than this is not expected.
void CProgDump::NoteStaleAnswer()
{
    ++m_nStaleAcks;
    ++m_nStaleOfRequest;
    m_tStaleUntil = Clock::now() + std::chrono::milliseconds(2 * GetReplyTimeout());
}

bool CProgDump::TakeStaleAck()
{
    if (m_nStaleAcks == 0)
        return false;
    if (Clock::now() > m_tStaleUntil)
    {
        m_nStaleAcks = 0;
        return false;
    }
    --m_nStaleAcks;
    m_bSetAside = true;
    return true;
}

// Only the awaited answer ends a request and stops its timer. Anything else (a drum file
// while a kit get waits, a file for another slot, an answer that comes before the request
// has even left) is dropped and leaves the running time-out alone, so the request still
// ends, at the latest with eNoReply.
template <class TData> void CProgDump::HandleData(EState awaited, const TData& msg)
{
    if (m_nState != awaited || !m_bOnWire || IsPausing())
        return;
    if (msg.GetH1() != TranslateBank(m_nBank) || msg.GetH2() != m_nEntry)
        return;
    // The instrument answers this slot with data: what may still come for the earlier sends of
    // this request is data for this slot too, which no other request takes.
    m_nStaleAcks -= std::min(m_nStaleAcks, m_nStaleOfRequest);
    CancelSend();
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
    if ((m_nState != get && m_nState != send) || !m_bOnWire || IsPausing())
        return;
    if (TakeStaleAck())
        return;
    const bool wasGet = m_nState == get;
    CancelSend();
    m_nState = eIdle;
    if (wasGet)
    {
        if (result == kAckFileDoesNotExist) // an empty slot: nothing to fetch
        {
            m_callback.ProgDump_OnDone(eSuccess);
            return;
        }
        m_strDetailedResult = result != kAckSuccess
                                  ? GetProtocolResultString(PD::EResult(result))
                                  : wxString("Acknowledged a get without sending the file");
        m_callback.ProgDump_OnDone(eError);
        return;
    }
    if (result == kAckSuccess)
    {
        m_callback.ProgDump_OnDone(eSuccess);
        return;
    }
    m_strDetailedResult = GetProtocolResultString(PD::EResult(result));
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
    HandleAck(ePerfUpload, ePerfDownload, msg.GetResult());
}

void CProgDump::OnAck(const PD::CAckPatch_File& msg)
{
    HandleAck(ePatchUpload, ePatchDownload, msg.GetResult());
}

// A lost answer is asked for once more; the answer to the first request may still come and
// is then matched like any other. An attempt during which an acknowledgement was set aside
// does not count as lost (something did answer), but no request is sent more than
// s_kMaxSends times. After the last attempt the client is idle again.
void CProgDump::OnTimeout()
{
    if (m_nState == eIdle)
        return;
    const bool lost = !m_bSetAside;
    m_bSetAside = false;
    ++m_nSends;
    if (lost)
    {
        NoteStaleAnswer();
        ++m_nAttempt;
    }
    if (m_nAttempt <= s_kAttempts && m_nSends < s_kMaxSends)
    {
        m_bOnWire = false;
        ResendAsyncTimeout();
        return;
    }
    const int state = m_nState;
    m_nState = eIdle;
    m_strDetailedResult = "No reply from drum";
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
