// Program-dump client: fetches one program file from a bank slot of the instrument, or writes
// one into a slot, one request at a time, under the reply time-out of CTransmitBase.
//
// Answers are matched to the request in flight: a data message or an acknowledgement must be of
// the kind asked for (kit or drum) and carry the bank code and entry of the request. Anything
// else (a late answer to an earlier request, an answer to another program's request on the same
// ports) is dropped and leaves the request's reply timer running. A request whose answer is lost
// is sent once more before it is reported as unanswered; the answer to its first send, should it
// come late, answers it all the same.
#pragma once

#include <wx/string.h>

#include <messaging/ProgDump.h>

#include "Product.h"
#include "TransmitBase.h"

namespace Oskel::Port
{
class CPortMIDI;
}

namespace Protocol::ProgDump
{
// Client result; distinct from the wire result code of the acknowledgements.
enum EResult
{
    eSuccess = 0,
    eError = 1,   // details in CProgDump::GetDetailedResultString()
    eNoReply = 2, // no reply within the time-out
    eBusy = 3     // another request is still waiting for its answer
};

// Implemented by the bank manager. Each request is reported exactly once.
class IProgDump
{
public:
    // A received program file. pData points into the protocol's conversion buffer and is
    // valid only during the callback.
    struct SData
    {
        unsigned int nBank = 0;    // bank code as received (bank | 0x40)
        unsigned int nEntry = 0;   // entry within the bank
        unsigned int nVersion = 0; // version of the program file
        unsigned int nSize = 0;    // bytes at pData, may be 0
        const unsigned char* pData = nullptr;
    };

    IProgDump() = default;
    IProgDump(const IProgDump&) = delete;
    IProgDump& operator=(const IProgDump&) = delete;
    virtual ~IProgDump() = default;

    // A requested file arrived (eSuccess), or a get timed out twice (eNoReply, empty record).
    virtual void ProgDump_OnData(EResult result, const SData& data) = 0;
    // A request ended without data: an empty slot (eSuccess), a send acknowledged
    // (eSuccess), refused (eError) or unanswered after one retry (eNoReply).
    virtual void ProgDump_OnDone(EResult result) = 0;
};

class CProgDump : public CTransmitBase, public Tirra::Protocol::ProgDump::CProgDumpBase
{
public:
    // Largest program file that fits one data message.
    static constexpr unsigned int s_kMaxFileSize = Product::kMaxProgramSize;

    // Registers the program-dump protocol on the port; the destructor unregisters it.
    CProgDump(Oskel::Port::CPortMIDI& port, IProgDump& callback);
    ~CProgDump() override;

    // Each returns eSuccess when the request was queued for sending, eBusy (nothing sent)
    // while another request waits for its answer. The downloads copy data into the send buffer
    // before returning; a file above s_kMaxFileSize bytes is refused with eError and not sent.
    EResult PerfUploadAsync(unsigned int bank, unsigned int entry);
    EResult PatchUploadAsync(unsigned int bank, unsigned int entry);
    EResult PerfDownloadAsync(const unsigned char* data, unsigned int size, unsigned int version,
                              unsigned int bank, unsigned int entry);
    EResult PatchDownloadAsync(const unsigned char* data, unsigned int size, unsigned int version,
                               unsigned int bank, unsigned int entry);

    // Ends the request in flight without a report; its answer, should it still come, is
    // dropped, unless a later request asks for the same slot. The client takes new requests at
    // once.
    void Abort();
    // True while a request is pausing or waiting for its answer.
    bool IsBusy() const { return m_nState != eIdle; }
    // Bank index and entry of the request in flight or the last one.
    unsigned int GetBank() const { return m_nBank; }
    unsigned int GetEntry() const { return m_nEntry; }
    // How many times a request is sent before it counts as unanswered.
    static constexpr unsigned int s_kAttempts = 2;

    static unsigned int TranslateBank(unsigned int bank) { return (bank & 0xFF) | 0x40; }

    wxString GetDetailedResultString() const { return m_strDetailedResult; }
    static wxString GetResultString(EResult result);
    static wxString GetProtocolResultString(Tirra::Protocol::ProgDump::EResult result);

    int SendAsync(const Tirra::CBitStreamO& stream) override;

protected:
    void OnTimeout() override;

    // The files and acknowledgements of the four requests; the other messages are ignored.
    using Tirra::Protocol::ProgDump::CProgDumpBase::OnData;
    void OnData(const Tirra::Protocol::ProgDump::CDtaPatch_File& msg) override;
    void OnAck(const Tirra::Protocol::ProgDump::CAckPatch_File& msg) override;
    void OnData(const Tirra::Protocol::ProgDump::CDtaPerf_File& msg) override;
    void OnAck(const Tirra::Protocol::ProgDump::CAckPerf_File& msg) override;

private:
    enum EState
    {
        eIdle = 0,
        ePerfUpload = 1,    // waiting for a kit file
        ePerfDownload = 2,  // waiting for the acknowledgement of a kit file sent
        ePatchUpload = 3,   // waiting for a drum file
        ePatchDownload = 4, // waiting for the acknowledgement of a drum file sent
    };

    template <class TQuery>
    EResult UploadAsync(EState state, unsigned int bank, unsigned int entry);
    template <class TData>
    EResult DownloadAsync(EState state, const unsigned char* data, unsigned int size,
                          unsigned int version, unsigned int bank, unsigned int entry);
    template <class TData> void HandleData(EState awaited, const TData& msg);
    void HandleAck(EState get, EState send, const Tirra::Protocol::ProgDump::CAckFileBase& msg);
    // True when the answer names the slot of the request in flight, one of whose frames has left.
    bool IsAwaited(unsigned int bankCode, unsigned int entry) const;
    // An answer of a kind one of the two states waits for: true when it ends the request in
    // flight (the client is then idle), false when it is dropped.
    bool Accept(EState awaited, EState alsoAwaited, unsigned int bankCode, unsigned int entry);
    void Begin(EState state, unsigned int bank, unsigned int entry);
    void OnSent() override;

    int m_nState = eIdle;
    unsigned int m_nBank = 0;
    unsigned int m_nEntry = 0;
    unsigned int m_nAttempt = 0; // sends of the request in flight so far, the pending one included
    bool m_bSent = false;        // a frame of the request in flight has left
    Oskel::Port::CPortMIDI& m_port;
    IProgDump& m_callback;
    wxString m_strDetailedResult;
};
} // namespace Protocol::ProgDump
