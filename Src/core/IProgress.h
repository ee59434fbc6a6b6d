// What the engine and the bank manager report to whoever runs them (a session, a test). They
// only report: no call here asks the user anything or runs an event loop of its own. GUI
// thread only.
#pragma once

#include <wx/string.h>

// How one bank transfer of the bank manager ended. The texts are for showing; the enumerations
// are for deciding.
struct STransferOutcome
{
    enum EResult
    {
        eDone = 0,
        eFailed = 1,
        eCancelled = 2
    };
    enum EReason
    {
        eNone = 0,      // done or cancelled
        eNoReply = 1,   // the instrument did not answer a request (twice)
        eRefused = 2,   // the instrument answered a request with an error code
        eArchive = 3,   // the bank archive to send is unfit (damaged, wrong kind, too large)
        eWrite = 4,     // the bank archive or a program file could not be written
        eBankRange = 5, // the bank is not on this instrument
        eTempDir = 6,   // no private working folder
        eBusy = 7,      // another transfer runs
        eEmpty = 8      // a Get of chosen slots found no program in them
    };

    EResult eResult = eDone;
    EReason eReason = eNone;
    // The slot of the failing request, from 0; -1 when no slot is involved.
    int nSlot = -1;
    // The operation's caption ("Get Bank", "Send Bank").
    wxString strCaption;
    // The status line's text ("50 Kits stored in bank archive.", "Get Bank failed: No reply from
    // drum"); a failure's detail (the file, the slot) goes on a second line in a message box.
    wxString strText;
    wxString strDetail;
    // A Send that failed or was cancelled after at least one program may have been stored.
    bool bPartlyWritten = false;

    bool IsFailed() const { return eResult == eFailed; }
    // The text with its detail on a second line, for a message box.
    wxString GetMessage() const { return strDetail.empty() ? strText : strText + "\n" + strDetail; }
};

class IProgress
{
public:
    virtual ~IProgress() = default;
    IProgress(const IProgress&) = delete;
    IProgress& operator=(const IProgress&) = delete;

    // Shows the text in the status line.
    virtual void SetStatusLabel(const wxString& label) = 0;
    // Shows progress, percent in 0..100 (truncated to whole percent). True when the user asked
    // to cancel since the previous call; the request is consumed.
    virtual bool SetProgress(float percent) = 0;
    // The handshake ended (true: it succeeded, bank commands usable).
    virtual void OnConnect(bool connected) = 0;
    // A bank transfer started.
    virtual void OnBusy() = 0;
    // A bank transfer or a request for one ended: exactly once per request, also for one
    // refused before it started (then without OnBusy and OnReady).
    virtual void OnOutcome(const STransferOutcome& outcome) { (void)outcome; }
    // The bank transfer ended, successfully or not (after its OnOutcome).
    virtual void OnReady() = 0;

protected:
    IProgress() = default;
};
