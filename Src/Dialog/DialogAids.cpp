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
    dialog.Bind(wxEVT_CHAR_HOOK,
                [&button](wxKeyEvent& event)
                {
                    const int key = event.GetKeyCode();
                    wxWindow* focus = wxWindow::FindFocus();
                    const bool otherButton =
                        dynamic_cast<wxButton*>(focus) != nullptr && focus != &button;
                    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) ||
                        event.GetModifiers() != wxMOD_NONE || otherButton || !button.IsEnabled())
                    {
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
    label.SetLabelText(
        wxControl::Ellipsize(name, dc, wxELLIPSIZE_MIDDLE, width, wxELLIPSIZE_FLAGS_NONE));
    label.SetToolTip(path);
}
} // namespace DialogAids
