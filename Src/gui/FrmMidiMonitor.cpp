// The MIDI monitor window: a virtual list over the monitor's log and four commands.
#include "FrmMidiMonitor.h"

#include "MidiMonitor.h"
#include "Texts.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

namespace
{
// Draws the log through a control that holds only a row count and asks for text and colour row by
// row. A change in the log reaches OnLogChanged, which queues a single ShowEntries to update the
// count, the listening label and the scroll position. Pause and Clear act on the monitor, while
// Copy and Save turn its entries into text.
enum EColumn : long
{
    // The values are the column indexes OnGetItemText receives, so they must keep the order of the
    // AppendColumn calls: Time is 0, Bytes is 3.
    eColumnTime,
    eColumnDirection,
    eColumnMessage,
    eColumnBytes,
};

const wxSize kInitialSize(900, 420);
} // namespace

const char* const CFrmMidiMonitor::s_kTitle = "MIDI Monitor";

// The rows are the log's entries, oldest first; they are read when shown, never copied.
class CMidiMonitorList : public wxListCtrl
{
public:
    CMidiMonitorList(wxWindow* parent, const CMidiMonitor& monitor)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES),
          m_monitor(monitor)
    {
        AppendColumn("Time", wxLIST_FORMAT_LEFT, 100);
        AppendColumn("Dir", wxLIST_FORMAT_LEFT, 45);
        AppendColumn("Message", wxLIST_FORMAT_LEFT, 340);
        AppendColumn("Bytes", wxLIST_FORMAT_LEFT, 1200);
    }

    wxString OnGetItemText(long item, long column) const override
    {
        const auto& entries = m_monitor.GetEntries();
        // The control's row count can lag behind the log until the queued ShowEntries runs. If 50
        // rows were set and the log now holds 5, a request for row 10 gets empty text instead of
        // reading past the end.
        if (item < 0 || static_cast<size_t>(item) >= entries.size())
            return {};
        const CMidiMonitor::SEntry& entry = entries[static_cast<size_t>(item)];
        switch (column)
        {
        case eColumnTime:
            return CMidiMonitor::FormatTime(entry.time);
        case eColumnDirection:
            return entry.bOutgoing ? "out" : "in";
        case eColumnMessage:
            return wxString::FromUTF8(entry.strText);
        case eColumnBytes:
            return CMidiMonitor::FormatHex(entry.bytes);
        default:
            return {};
        }
    }

    wxListItemAttr* OnGetItemAttr(long item) const override
    {
        const auto& entries = m_monitor.GetEntries();
        if (item < 0 || static_cast<size_t>(item) >= entries.size())
            return nullptr;
        const CMidiMonitor::SEntry& entry = entries[static_cast<size_t>(item)];
        // Rejection wins when an entry carries both flags.
        if (entry.bRejected)
            return &m_rejected;
        if (entry.bDropped)
            return &m_dropped;
        return nullptr;
    }

    void SetRejectedColour(const wxColour& colour) { m_rejected.SetTextColour(colour); }
    void SetDroppedColour(const wxColour& colour) { m_dropped.SetTextColour(colour); }

private:
    const CMidiMonitor& m_monitor;
    // Mutable because the const OnGetItemAttr hands out a non-const pointer. The control does not
    // take ownership, so the attributes must be members that live as long as the list.
    mutable wxListItemAttr m_rejected;
    mutable wxListItemAttr m_dropped;
};

CFrmMidiMonitor::CFrmMidiMonitor(wxWindow* parent, CMidiMonitor& monitor)
    : wxFrame(parent, wxID_ANY, s_kTitle, wxDefaultPosition, kInitialSize), m_monitor(monitor)
{
    auto* panel = new wxPanel(this);
    m_pList = new CMidiMonitorList(panel, monitor);
    m_pList->SetRejectedColour(*wxRED);
    m_pList->SetDroppedColour(wxColour(0xB0, 0x60, 0x00)); // dark orange
    m_pPause = new wxToggleButton(panel, wxID_ANY, "Pause");
    auto* clear = new wxButton(panel, wxID_CLEAR, "Clear");
    auto* copy = new wxButton(panel, wxID_COPY, "Copy");
    auto* save = new wxButton(panel, wxID_SAVE, "Save...");
    m_pPause->SetToolTip("Stop recording messages until pressed again");
    copy->SetToolTip("Copy the selected messages (all when none is selected) as text");
    save->SetToolTip("Save every message as a text file");

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    for (wxWindow* button : {static_cast<wxWindow*>(m_pPause), static_cast<wxWindow*>(clear),
                             static_cast<wxWindow*>(copy), static_cast<wxWindow*>(save)})
        buttons->Add(button, 0, wxRIGHT, 6);
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_pListening = new wxStaticText(panel, wxID_ANY, wxEmptyString);
    buttons->Add(m_pListening, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    column->Add(buttons, 0, wxALL, 6);
    column->Add(m_pList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    panel->SetSizer(column);

    // The pause state belongs to the monitor and may already be set when the window opens.
    // SetValue raises no toggle event, so this does not call OnPause.
    m_pPause->SetValue(monitor.IsPaused());
    m_pPause->Bind(wxEVT_TOGGLEBUTTON, &CFrmMidiMonitor::OnPause, this);
    clear->Bind(wxEVT_BUTTON, &CFrmMidiMonitor::OnClear, this);
    copy->Bind(wxEVT_BUTTON, &CFrmMidiMonitor::OnCopy, this);
    save->Bind(wxEVT_BUTTON, &CFrmMidiMonitor::OnSave, this);

    // Registered only now because ShowEntries needs the list and the label to exist.
    m_monitor.SetListener([this] { OnLogChanged(); });
    ShowEntries();
    Show();
}

CFrmMidiMonitor::~CFrmMidiMonitor()
{
    // The listener captures this window; left in place, it would be called on a destroyed object.
    m_monitor.SetListener({});
}

void CFrmMidiMonitor::OnLogChanged()
{
    if (m_bRefreshPending)
        return;
    // Changes that arrive while the flag is set add no further call, so 200 of them before the
    // event loop runs cost one refresh.
    m_bRefreshPending = true;
    CallAfter(
        [this]
        {
            // Cleared before the log is read, so a change during the refresh queues another one.
            m_bRefreshPending = false;
            ShowEntries();
        });
}

void CFrmMidiMonitor::ShowEntries()
{
    const auto since = m_monitor.GetNotListeningSince();
    m_pListening->SetLabel(since ? Texts::NotListeningSince(CMidiMonitor::FormatTime(*since))
                                 : wxString());
    const long count = static_cast<long>(m_monitor.GetEntries().size());
    // The newest row stays in sight only when it was in sight before.
    const long top = m_pList->GetTopItem();
    // Must be worked out before SetItemCount, as it compares with the old count. With 100 rows and
    // 20 per page, a top row of 80 reaches 100 and follows, while a top row of 50 reaches only 70
    // and stays put. An empty list counts as following.
    const bool following =
        m_pList->GetItemCount() == 0 || top + m_pList->GetCountPerPage() >= m_pList->GetItemCount();
    m_pList->SetItemCount(count);
    // The count may be the same while the entries behind it differ, so the visible rows are
    // redrawn regardless.
    m_pList->Refresh();
    if (following && count > 0)
        m_pList->EnsureVisible(count - 1);
}

void CFrmMidiMonitor::OnPause(wxCommandEvent& /*event*/)
{
    // The button has already flipped when its event arrives, so its value is the state wanted.
    m_monitor.SetPaused(m_pPause->GetValue());
}

void CFrmMidiMonitor::OnClear(wxCommandEvent& /*event*/)
{
    m_monitor.Clear();
}

void CFrmMidiMonitor::OnCopy(wxCommandEvent& /*event*/)
{
    std::string text;
    const auto& entries = m_monitor.GetEntries();
    // Starting from -1 makes the search include row 0; -1 as a result means no further selected
    // row.
    for (long item = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = m_pList->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    {
        if (static_cast<size_t>(item) < entries.size())
            text += CMidiMonitor::FormatLine(entries[static_cast<size_t>(item)]) + '\n';
    }
    // Also reached when the selected rows are no longer in the log, in which case the whole log is
    // copied too.
    if (text.empty())
        text = m_monitor.FormatAll();
    // Opens the clipboard and closes it again on leaving the function; if it cannot be opened,
    // nothing is copied.
    wxClipboardLocker clipboard;
    if (!clipboard)
        return;
    // The clipboard owns the data object it is given.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
}

void CFrmMidiMonitor::OnSave(wxCommandEvent& /*event*/)
{
    wxFileDialog dialog(this, "Save MIDI messages as text", wxEmptyString, "midi-monitor.txt",
                        "Text files (*.txt)|*.txt|All files|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Formatted after the dialog has closed, so messages logged while it was open are included.
    const std::string text = m_monitor.FormatAll();
    // Binary mode writes the bytes unchanged, without translating line ends.
    wxFFile file(dialog.GetPath(), "wb");
    // Close is part of the test because buffered data may reach the disk only then, and a full
    // disk can show up that late.
    const bool written =
        file.IsOpened() && file.Write(text.data(), text.size()) == text.size() && file.Close();
    if (!written)
        wxMessageBox("Could not write " + dialog.GetPath(), s_kTitle, wxOK | wxICON_ERROR, this);
}
