// Ending the program on a request from outside (a signal) whatever dialogs are open.
#pragma once

#include <wx/event.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <vector>

class wxDialog;

// Follows every modal dialog of the program (a bank dialog, the port dialog, a file dialog, a
// message box). Once a quit is requested it ends them, innermost first, refuses new ones, and
// closes the window only when the last one has returned, from the event loop. The window must
// not go while a dialog's own loop still runs on it, and a message box runs a loop of the
// toolkit that only its answer ends. GUI thread only.
class CQuitRequest : public wxEvtHandler, public wxModalDialogHook
{
public:
    // close ends the window; it is called once, with no dialog open.
    explicit CQuitRequest(std::function<void()> close);
    ~CQuitRequest() override;
    CQuitRequest(const CQuitRequest&) = delete;
    CQuitRequest& operator=(const CQuitRequest&) = delete;

    // Starts the quit: closes at once when no dialog is open. Later calls change nothing.
    void Request();

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    // Ends the innermost open dialog; the next step follows when it has returned. Closes when
    // none is left.
    void Step();

    static constexpr int s_kRetryMs = 50;

    std::function<void()> m_close;
    std::vector<wxWeakRef<wxDialog>> m_open; // innermost last
    wxTimer m_retry;
    bool m_bRequested = false;
    bool m_bClosed = false;
};
