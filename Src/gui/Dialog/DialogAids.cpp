/*
 * Gives dialogs three shared behaviours and keeps no state between calls. The Return handling
 * hooks a dialog's keys and turns a match into the button event a mouse click would send, so the
 * handlers already bound do the work. The file label is measured in its own font before its text
 * is set, and may make the whole window grow. The slot lookup leaves the meaning of a row to its
 * caller.
 */
#include "Dialog/DialogAids.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace DialogAids
{
void PressOnReturn(wxDialog& dialog, wxWindow& button)
{
    dialog.Bind(wxEVT_CHAR_HOOK,
                [&dialog, &button](wxKeyEvent& event)
                {
                    const int key = event.GetKeyCode();
                    const wxWindow* focus = wxWindow::FindFocus();
                    const bool onCancel =
                        focus != nullptr && dynamic_cast<const wxButton*>(focus) != nullptr &&
                        (focus->GetId() == dialog.GetEscapeId() || focus->GetId() == wxID_CANCEL);
                    // The focus and the button's state are read at each key press, not when the
                    // hook is bound. A key that fails a test, such as Shift+Return, is skipped and
                    // gets its normal handling.
                    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) ||
                        event.GetModifiers() != wxMOD_NONE || onCancel || !button.IsEnabled())
                    {
                        event.Skip();
                        return;
                    }
                    // The event starts at the button and climbs to the dialog, so handlers bound
                    // there to the button's id run as well.
                    wxCommandEvent click(wxEVT_BUTTON, button.GetId());
                    click.SetEventObject(&button);
                    button.GetEventHandler()->ProcessEvent(click);
                });
}

void ShowFileName(wxStaticText& label, const wxString& path, const wxString& none, int width)
{
    if (path.empty())
    {
        label.SetLabelText(none);
        label.UnsetToolTip();
        return;
    }
    const wxString name = wxFileName(path).GetFullName();
    wxClientDC dc(&label);
    dc.SetFont(label.GetFont());
    const wxString shown =
        wxControl::Ellipsize(name, dc, wxELLIPSIZE_MIDDLE, width, wxELLIPSIZE_FLAGS_NONE);
    label.SetLabelText(shown);
    // A label of fixed size would cut the name at its end: it is widened to the name, and its
    // window laid out again.
    const int needed = dc.GetTextExtent(shown).x;
    // A name 250 pixels wide in a label of 200 with minimum 180 exceeds 200, so the minimum
    // becomes 250 and the sizer keeps that room.
    if (label.HasFlag(wxST_NO_AUTORESIZE) &&
        needed > std::max(label.GetSize().x, label.GetMinSize().x))
    {
        label.SetMinSize(wxSize(needed, label.GetMinSize().y));
        wxWindow* top = wxGetTopLevelParent(&label);
        if (top != nullptr && top->GetSizer() != nullptr)
        {
            top->GetSizer()->SetSizeHints(top);
            // A window whose size the hints leave as it was gets no size event to lay it out
            // (wxMSW): the label would keep its old width.
            top->Layout();
        }
    }
    label.SetToolTip(path);
}

std::vector<unsigned int>
SelectedSlots(const wxDataViewListCtrl& list,
              const std::function<bool(const wxDataViewItem&, unsigned int&)>& slotOf)
{
    wxDataViewItemArray items;
    list.GetSelections(items);
    std::vector<unsigned int> slots;
    for (const wxDataViewItem& item : items)
    {
        unsigned int slot = 0;
        if (slotOf(item, slot))
            slots.push_back(slot);
    }
    std::sort(slots.begin(), slots.end());
    return slots;
}
} // namespace DialogAids
