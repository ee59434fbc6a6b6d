#pragma once

#include "Dialog/DialogBase.h"

#include <wx/dialog.h>

// The Get dialog: the user picks the instrument's bank to fetch, then the file to save it to.
// ShowModal() ends with 0 once a file was chosen and with 1 when the user cancelled.
class CDialogBankUpload : public wxDialog, public CDialogBase
{
public:
    // Only for the run-time class system, which the UI resource names; builds no window.
    CDialogBankUpload();
    // Builds the dialog as a child of the application's top window and fills it.
    explicit CDialogBankUpload(const SConfig& config);

    // 1 without showing anything when the dialog could not be loaded.
    int ShowModal() override;

protected:
    bool Create(wxWindow* parent);
    bool CreateControls();

    void OnButtonUpload(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

private:
    bool m_bLoaded = false;

    wxDECLARE_DYNAMIC_CLASS(CDialogBankUpload);
};
