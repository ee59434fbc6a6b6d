// Transfer queue: the steps of a bank transfer, run one after another by the bank manager.
#pragma once

#include <memory>
#include <vector>

#include <wx/string.h>

#include "Protocol/ProgDump.h"

namespace Queue
{
enum EResult
{
    eSuccess = 0,    // step started (asynchronous) or done (synchronous)
    eQueueEmpty = 1, // every step has run
    eError = 3       // the step failed; its result text says why
};

// Base of every step. A step lives from its start until the next Process or the queue's end.
class CQueueEntryBase
{
public:
    CQueueEntryBase() = default;
    CQueueEntryBase(const CQueueEntryBase&) = delete;
    CQueueEntryBase& operator=(const CQueueEntryBase&) = delete;
    virtual ~CQueueEntryBase() = default;

    virtual EResult Execute() = 0;
    // Program data received for this step; ignored by default.
    virtual EResult OnData(const Protocol::ProgDump::IProgDump::SData& data);
    // True when the step is complete as soon as Execute returns.
    virtual bool IsSynchronous() const = 0;

    wxString GetResultString() const { return m_strResult; }
    // What a failure concerns (a file and why), for a second line of the message box; may be "".
    wxString GetDetailString() const { return m_strDetail; }

protected:
    void SetResultString(const wxString& text) { m_strResult = text; }
    void SetDetailString(const wxString& text) { m_strDetail = text; }

private:
    wxString m_strResult = "Unknown error";
    wxString m_strDetail;
};

// A fetch step reports each program it has stored; implemented by the bank manager.
class IUpload
{
public:
    IUpload() = default;
    IUpload(const IUpload&) = delete;
    IUpload& operator=(const IUpload&) = delete;
    virtual ~IUpload() = default;

    virtual void Upload_OnCompleted(EResult result) = 0;
};

class CQueue
{
public:
    CQueue() = default;
    CQueue(const CQueue&) = delete;
    CQueue& operator=(const CQueue&) = delete;
    ~CQueue();

    void Add(std::unique_ptr<CQueueEntryBase> entry);
    // Discards the current step and starts the next: its Execute() result, or eQueueEmpty.
    EResult Process();
    // Hands received program data to the current step; eSuccess when there is none.
    EResult OnData(const Protocol::ProgDump::IProgDump::SData& data);
    // Whether the current step was complete when Execute returned.
    bool IsActionCompleted() const;
    // Share of steps started, 0..100.
    unsigned int GetProgress() const;
    // Steps started so far (the current one included).
    unsigned int GetStarted() const { return m_nIndex; }
    wxString GetExecuteResultString() const;
    wxString GetExecuteDetailString() const;

    static wxString GetResultString(EResult result);

private:
    unsigned int m_nIndex = 0; // next step; also the number of steps started
    std::unique_ptr<CQueueEntryBase> m_pCurrent;
    std::vector<std::unique_ptr<CQueueEntryBase>> m_entries;
};
} // namespace Queue
