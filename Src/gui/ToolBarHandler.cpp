// Button operations and the check-marked button bitmaps.
#include "ToolBarHandler.h"

#include <wx/anybutton.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include <vector>

namespace
{
std::vector<SBitmap> g_bitmaps;

wxBitmap s_bitmapChecked;
int s_width = 0;
bool s_isCheckedInit = false;
std::vector<int> s_list; // buttons marked so far, in order

// The check mark drawn into a button's bottom-right corner (a picture of the UI resource).
const char* const kCheckMarkResource = "ID_BITMAP_CHECK_MARK";

wxWindow* FindTool(int id)
{
    // Null while there is no application or top window, so the tool operations then do nothing.
    wxWindow* top = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    return top != nullptr ? top->FindWindow(id) : nullptr;
}
} // namespace

CToolBarHandler::~CToolBarHandler()
{
    // These variables belong to the process, not to the handler, so they are reset together: a
    // later handler loads the check mark again.
    g_bitmaps.clear();
    s_bitmapChecked = wxNullBitmap;
    s_width = 0;
    s_isCheckedInit = false;
    s_list.clear();
}

void CToolBarHandler::ToolEnable(int id, bool enable)
{
    if (wxWindow* window = FindTool(id))
        window->Enable(enable);
}

void CToolBarHandler::ToolSetToolTip(int id, const wxString& text)
{
    if (wxWindow* window = FindTool(id))
        window->SetToolTip(text);
}

void CToolBarHandler::ToolShow(int id, bool show)
{
    wxWindow* window = FindTool(id);
    if (window == nullptr)
        return;
    wxSizer* sizer = window->GetContainingSizer();
    if (sizer == nullptr || !sizer->Show(window, show, true))
    {
        // Placed at a fixed position, outside any sizer.
        window->Show(show);
        return;
    }
    // Showing or hiding changes the space the sizer shares out, so the container is laid out again
    // too.
    window->Layout();
    if (wxWindow* container = sizer->GetContainingWindow())
        container->Layout();
}

void CToolBarHandler::ToolCheck(int id, bool checked)
{
    auto* button = dynamic_cast<wxAnyButton*>(FindTool(id));
    if (button == nullptr)
        return;
    const wxBitmap plain = button->GetBitmap();
    if (!plain.IsOk())
        return;
    // On later calls the button may already show the marked picture. SetBitmap refuses it then,
    // because a plain record exists, and the first plain bitmap stays.
    SetBitmap(id, false, plain);

    if (!s_isCheckedInit)
    {
        s_bitmapChecked = wxXmlResource::Get()->LoadBitmap(kCheckMarkResource);
        // Without the picture the width is 0, the drawing below is skipped and the marked bitmap
        // looks like the plain one.
        s_width = s_bitmapChecked.IsOk() ? s_bitmapChecked.GetWidth() : 0;
        s_isCheckedInit = true;
    }

    // A deep copy, so drawing leaves the plain bitmap as it is.
    wxBitmap marked = plain.GetSubBitmap(wxRect(plain.GetSize()));
    if (s_width > 0)
    {
        // Both device contexts end with this block, which releases the marked bitmap before it is
        // stored and shown.
        wxMemoryDC source(s_bitmapChecked);
        wxMemoryDC target(marked);
        // Puts the mark flush into the corner: a button picture of 32 by 32 and a mark 12 wide
        // give the position 20, 20.
        target.Blit(marked.GetWidth() - s_width, marked.GetHeight() - s_width, s_width, s_width,
                    &source, 0, 0, wxCOPY, false);
    }
    SetBitmap(id, true, marked);
    s_list.push_back(id);

    wxBitmap shown;
    if (GetBitmap(id, checked, shown))
        button->SetBitmap(shown);
    button->Refresh();
}

bool SetBitmap(int id, bool checked, const wxBitmap& bitmap)
{
    // The first record for an id and state wins, which lets ToolCheck offer its bitmaps again on
    // each call.
    for (const SBitmap& record : g_bitmaps)
        if (record.id == id && record.bChecked == checked)
            return false;
    g_bitmaps.push_back(SBitmap{id, checked, bitmap});
    return true;
}

bool GetBitmap(int id, bool checked, wxBitmap& bitmap)
{
    for (const SBitmap& record : g_bitmaps)
        if (record.id == id && record.bChecked == checked)
        {
            bitmap = record.bitmap;
            return true;
        }
    return false;
}
