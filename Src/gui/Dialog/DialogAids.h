// Small behaviours the dialogs share: Return for the main button, file names that fit, and the
// slots of a list's selected rows.
// GUI thread only.
#pragma once

#include <wx/string.h>

#include <functional>
#include <vector>

class wxDataViewItem;
class wxDataViewListCtrl;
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

// The slots of the list's selected rows, in ascending order; `slotOf` gives a row's slot, or
// false for a row that holds none.
std::vector<unsigned int>
SelectedSlots(const wxDataViewListCtrl& list,
              const std::function<bool(const wxDataViewItem&, unsigned int&)>& slotOf);
} // namespace DialogAids
