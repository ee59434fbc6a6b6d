// Small behaviours the dialogs share: Return for the main button, and file names that fit.
// GUI thread only.
#pragma once

#include <wx/string.h>

class wxDialog;
class wxStaticText;
class wxWindow;

namespace DialogAids
{
// Return (or the keypad's Enter) in `dialog` presses `button` while it is enabled, as a click
// does, wherever the focus is; only a focused Cancel (the dialog's escape button) keeps
// Return for itself. Neither is owned; the button must be a child of the dialog.
void PressOnReturn(wxDialog& dialog, wxWindow& button);

// Shows the file's name (its last component) in `label`, shortened in the middle to at most
// `width` pixels, with the whole path as the tooltip (a label of fixed size is widened to
// what it shows); `none` and no tooltip when path is
// empty. The text is shown as it is ('&' included).
void ShowFileName(wxStaticText& label, const wxString& path, const wxString& none, int width);
} // namespace DialogAids
