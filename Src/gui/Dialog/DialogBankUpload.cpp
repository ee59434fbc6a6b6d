/*
 * Lets the user choose which bank to fetch and where to save it; the fetching is left to the
 * caller. The constructor loads the XRC layout through Create and has CDialogBase fill the bank
 * list. The main button then opens the save dialog, whose outcome decides the result of ShowModal.
 */
#include "Dialog/DialogBankUpload.h"

#include "Dialog/DialogAids.h"

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

wxIMPLEMENT_DYNAMIC_CLASS(CDialogBankUpload, wxDialog);

CDialogBankUpload::CDialogBankUpload() : CDialogBase(SConfig()) {}

CDialogBankUpload::CDialogBankUpload(const SConfig& config) : CDialogBase(config)
{
    Create(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
}

bool CDialogBankUpload::Create(wxWindow* parent)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    // The parent must be set before CreateControls, which passes it to LoadDialog as the window is
    // created.
    SetParent(parent);
    if (!CreateControls())
    {
        return false;
    }
    if (GetSizer() != nullptr)
    {
        GetSizer()->SetSizeHints(this);
    }
    Centre(wxBOTH);
    SetTitle("Get " + GetConfig().strDescription);
    return true;
}

bool CDialogBankUpload::CreateControls()
{
    if (!wxXmlResource::Get()->LoadDialog(this, GetParent(), "ID_DIALOG_BANK_UPLOAD"))
    {
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        return false;
    }
    // Set only after a successful load; ShowModal answers 1, as for a cancel, while it is false.
    m_bLoaded = true;

    Bind(wxEVT_BUTTON, &CDialogBankUpload::OnButtonUpload, this, XRCID("ID_BUTTON_UPLOAD"));
    Bind(wxEVT_BUTTON, &CDialogBankUpload::OnButtonCancel, this, XRCID("ID_BUTTON_CANCEL"));
    Bind(wxEVT_CLOSE_WINDOW, &CDialogBankUpload::OnCloseWindow, this);
    SetEscapeId(XRCID("ID_BUTTON_CANCEL"));
    if (wxWindow* save = FindWindow(XRCID("ID_BUTTON_UPLOAD")))
        DialogAids::PressOnReturn(*this, *save);

    AttachControls(
        FindWindow(XRCID("ID_BUTTON_UPLOAD")), XRCCTRL(*this, "ID_COMBOBOX_BANK", wxComboBox),
        XRCCTRL(*this, "ID_COMBOBOX_PROGRAM", wxComboBox), FindWindow(XRCID("ID_STATIC_PROGRAM")));
    return true;
}

int CDialogBankUpload::ShowModal()
{
    return m_bLoaded ? wxDialog::ShowModal() : 1;
}

void CDialogBankUpload::OnButtonUpload(wxCommandEvent& /*event*/)
{
    // Cancelling the save dialog ends this dialog as well, with 1, instead of returning to the
    // bank choice.
    EndModal(BrowseForFile(eBrowseSave, "Save file as...") ? 0 : 1);
}

void CDialogBankUpload::OnButtonCancel(wxCommandEvent& /*event*/)
{
    EndModal(1);
}

void CDialogBankUpload::OnCloseWindow(wxCloseEvent& /*event*/)
{
    EndModal(1);
}
