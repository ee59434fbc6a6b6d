#include "QuitRequest.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#ifdef __WXGTK__
#include <glib-object.h>
#endif
#ifdef __WXMSW__
#include <wx/msw/private.h>

#include <cwchar>
#endif

#include <algorithm>
#include <utility>

namespace
{
#ifdef __WXGTK__
// The toolkit's "cancel" answer of a dialog (GTK_RESPONSE_CANCEL), which a message box returns
// as wxID_CANCEL.
const int kResponseCancel = -6;
#endif

#ifdef __WXMSW__
// The system's own dialog window class, which message boxes, task dialogs and the file dialogs
// have.
const wchar_t* const kSystemDialogClass = L"#32770";

// The system's dialog this thread shows now: the enabled window of the system's dialog class
// that is none of the toolkit's (the dialogs below a nested one are disabled while it shows).
HWND FindShownSystemDialog()
{
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL
        {
            wchar_t name[8] = {};
            if (::GetClassNameW(window, name, 8) == 0 ||
                std::wcscmp(name, kSystemDialogClass) != 0 || !::IsWindowVisible(window) ||
                !::IsWindowEnabled(window) || wxFindWinFromHandle(window) != nullptr)
                return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}
#endif

// Ends a dialog that is open. False when it cannot be ended yet: it is only opening (its loop
// or its native window not yet there), or it was ended already and is on its way back.
bool End(wxDialog& dialog)
{
    if (dialog.IsModal())
    {
        dialog.EndModal(wxID_CANCEL);
        return true;
    }
#ifdef __WXGTK__
    // A message box waits in the toolkit's own dialog loop, not in a modal loop of ours: only an
    // answer ends it. It has a native window only once it is being shown.
    if (dynamic_cast<wxMessageDialogBase*>(&dialog) != nullptr && dialog.GetHandle() != nullptr)
    {
        g_signal_emit_by_name(dialog.GetHandle(), "response", kResponseCancel);
        return true;
    }
#endif
#ifdef __WXMSW__
    // A message box and a file dialog are the system's own dialogs, run by the system's dialog
    // loop. A message box ended with Cancel returns wxID_CANCEL (also one without a Cancel
    // button); a file dialog is given its Cancel button's command, as its own code expects.
    const bool box = dynamic_cast<wxMessageDialogBase*>(&dialog) != nullptr;
    const bool files = dynamic_cast<wxFileDialogBase*>(&dialog) != nullptr;
    const HWND shown = box || files ? FindShownSystemDialog() : nullptr;
    if (shown != nullptr && box)
    {
        ::EndDialog(shown, IDCANCEL);
        return true;
    }
    if (shown != nullptr)
    {
        ::PostMessageW(shown, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    }
#endif
    return false;
}
} // namespace

CQuitRequest::CQuitRequest(std::function<void()> close) : m_close(std::move(close))
{
    m_retry.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    Register();
}

CQuitRequest::~CQuitRequest()
{
    Unregister();
}

void CQuitRequest::Request()
{
    if (m_bRequested)
        return;
    m_bRequested = true;
    Step();
}

int CQuitRequest::Enter(wxDialog* dialog)
{
    // A dialog that the code after an ended one would open next: the answer is Cancel.
    if (m_bRequested)
        return wxID_CANCEL;
    m_open.emplace_back(dialog);
    return wxID_NONE;
}

void CQuitRequest::Exit(wxDialog* dialog)
{
    const auto it =
        std::find_if(m_open.rbegin(), m_open.rend(),
                     [dialog](const wxWeakRef<wxDialog>& open) { return open == dialog; });
    if (it != m_open.rend())
        m_open.erase(std::next(it).base());
    // Its ShowModal is returning now; the code around it unwinds before the next step.
    if (m_bRequested)
        CallAfter([this] { Step(); });
}

void CQuitRequest::Step()
{
    if (m_bClosed)
        return;
    // A dialog that another hook answered before it showed is never left: it is gone by now.
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                [](const wxWeakRef<wxDialog>& open) { return !open; }),
                 m_open.end());
    if (!m_open.empty())
    {
        // A request that comes while the dialog is still opening (its own loop may run events
        // before it shows) is tried again until the dialog can be ended or has returned.
        if (!End(*m_open.back()))
            m_retry.StartOnce(s_kRetryMs);
        return;
    }
    m_bClosed = true;
    m_close();
}
