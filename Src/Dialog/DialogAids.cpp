/*
 * Lets Return press a chosen button of a dialog unless a cancel button has the focus, and shows a
 * file path as a shortened name with the full path in its tooltip.
 */
#include "Dialog/DialogAids.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/stattext.h>

namespace DialogAids
{
void PressOnReturn(wxDialog& dialog, wxWindow& button)
{
    // The handler keeps references to both, so the button must live as long as the dialog can
    // receive keys.
    dialog.Bind(wxEVT_CHAR_HOOK,
                [&dialog, &button](wxKeyEvent& event)
                {
                    const int key = event.GetKeyCode();
                    const wxWindow* focus = wxWindow::FindFocus();
                    const bool onCancel =
                        focus != nullptr && dynamic_cast<const wxButton*>(focus) != nullptr &&
                        (focus->GetId() == dialog.GetEscapeId() || focus->GetId() == wxID_CANCEL);
                    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) ||
                        event.GetModifiers() != wxMOD_NONE || onCancel || !button.IsEnabled())
                    {
                        // Without Skip the key would end here, and a focused cancel button would
                        // never see its Return.
                        event.Skip();
                        return;
                    }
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
    // SetLabelText shows an ampersand in the name as it is instead of taking it for a mnemonic
    // mark.
    label.SetLabelText(
        wxControl::Ellipsize(name, dc, wxELLIPSIZE_MIDDLE, width, wxELLIPSIZE_FLAGS_NONE));
    label.SetToolTip(path);
}
} // namespace DialogAids
