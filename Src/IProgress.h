// What the engine and the bank manager report to the main window. GUI thread only.
#pragma once

#include <wx/string.h>

class IProgress
{
public:
    enum EDlgMode
    {
        eDlgError = 0, // error icon
        eDlgInfo = 1,  // information icon
    };

    virtual ~IProgress() = default;
    IProgress(const IProgress&) = delete;
    IProgress& operator=(const IProgress&) = delete;

    // Shows the text in the status line.
    virtual void SetStatusLabel(const wxString& label) = 0;
    // Modal message box with an OK button.
    virtual void ShowDialog(const wxString& caption, const wxString& message, EDlgMode mode) = 0;
    // A yes/no question before an operation goes ahead; true to go ahead. A front end that
    // cannot ask goes ahead (the user asked for the operation) and should show the message.
    virtual bool Confirm(const wxString& caption, const wxString& message)
    {
        (void)caption;
        (void)message;
        return true;
    }
    // Shows progress, percent in 0..100 (truncated to whole percent). True when the user asked
    // to cancel since the previous call; the request is consumed.
    virtual bool SetProgress(float percent) = 0;
    // The connection state changed (true: handshake succeeded, bank commands usable).
    virtual void OnConnect(bool connected) = 0;
    // A bank transfer started.
    virtual void OnBusy() = 0;
    // The bank transfer ended, successfully or not.
    virtual void OnReady() = 0;

protected:
    IProgress() = default;
};
