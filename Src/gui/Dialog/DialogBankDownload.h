#pragma once

#include "Dialog/DialogBase.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxStaticText;

// The Send dialog: the user picks a bank file and the instrument's bank it will overwrite,
// then presses Send. ShowModal() ends with 0 on Send and with 1 when the user cancelled.
class CDialogBankDownload : public wxDialog, public CDialogBase
{
public:
    // Only for the run-time class system, which the UI resource names; builds no window.
    CDialogBankDownload();
    // Builds the dialog as a child of the application's top window and fills it; a file in
    // the configuration arrives selected.
    explicit CDialogBankDownload(const SConfig& config);

    // 1 without showing anything when the dialog could not be loaded.
    int ShowModal() override;

    // Stores the file, enables Send exactly when there is one and shows its name.
    void SetFile(const wxString& file) override;

    // The check boxes, which start as the configuration's bSafetyCopy and bVerify.
    bool GetSafetyCopy() const;
    bool GetVerify() const;

protected:
    bool Create(wxWindow* parent);
    bool CreateControls();

    void OnButtonDownload(wxCommandEvent& event);
    void OnButtonSelectFile(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    wxStaticText* m_pStaticFile = nullptr;
    wxCheckBox* m_pCheckSafetyCopy = nullptr;
    wxCheckBox* m_pCheckVerify = nullptr;

private:
    bool m_bLoaded = false;

    wxDECLARE_DYNAMIC_CLASS(CDialogBankDownload);
};
