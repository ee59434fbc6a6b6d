// Operations on the main window's buttons, found by identifier among the children of the
// application's top window. A missing window is skipped.
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

class CToolBarHandler
{
public:
    CToolBarHandler() = default;
    // Drops the process-wide button bitmaps, so none outlives the toolkit.
    ~CToolBarHandler();
    CToolBarHandler(const CToolBarHandler&) = delete;
    CToolBarHandler& operator=(const CToolBarHandler&) = delete;

    void ToolEnable(int id, bool enable);
    void ToolSetToolTip(int id, const wxString& text);
    // Shows or hides the window through its containing sizer, if any.
    void ToolShow(int id, bool show);
    // Gives a button that carries a bitmap its plain or check-marked bitmap. The first call
    // for a button fixes both bitmaps; a button without a bitmap is left alone.
    void ToolCheck(int id, bool checked);
};

// The list of button bitmaps (process-wide). Records are never replaced.
struct SBitmap
{
    int id;
    bool bChecked; // false: plain, true: with the check mark
    wxBitmap bitmap;
};

// Appends a record unless one with this id and bChecked exists; true if appended.
bool SetBitmap(int id, bool checked, const wxBitmap& bitmap);
// Copies the first record with this id and bChecked; false if there is none.
bool GetBitmap(int id, bool checked, wxBitmap& bitmap);
