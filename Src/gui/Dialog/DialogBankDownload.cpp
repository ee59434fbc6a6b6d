/*
 * Lets the user choose a bank file, a target bank and two options before a send; the sending
 * itself is left to whoever reads the result. The constructor runs Create, which loads the layout
 * from the XRC resource, binds the buttons and hands the controls to CDialogBase to be filled.
 * Each change of file passes through SetFile, which keeps the Send button and the file label in
 * step with it.
 */
#include "Dialog/DialogBankDownload.h"

#include "Dialog/DialogAids.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

wxIMPLEMENT_DYNAMIC_CLASS(CDialogBankDownload, wxDialog);

namespace
{
// The widest the chosen file's name is shown, in pixels; a longer one is shortened.
const int kFileNameWidth = 260;
} // namespace

CDialogBankDownload::CDialogBankDownload() : CDialogBase(SConfig()) {}

CDialogBankDownload::CDialogBankDownload(const SConfig& config) : CDialogBase(config)
{
    Create(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
}

bool CDialogBankDownload::Create(wxWindow* parent)
{
    // The extra style and the parent are set before LoadDialog creates the window, which reads the
    // parent back through GetParent.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    SetParent(parent);
    if (!CreateControls())
    {
        return false;
    }
    // Sizing comes after CreateControls has filled the controls, and centring after sizing,
    // because each depends on the result before it.
    if (GetSizer() != nullptr)
    {
        GetSizer()->SetSizeHints(this);
    }
    Centre(wxBOTH);
    SetTitle("Send " + GetConfig().strDescription);
    return true;
}

bool CDialogBankDownload::CreateControls()
{
    if (!wxXmlResource::Get()->LoadDialog(this, GetParent(), "ID_DIALOG_BANK_DOWNLOAD"))
    {
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        return false;
    }
    // The constructor drops Create's result, so this flag is what tells ShowModal that there is a
    // window to show.
    m_bLoaded = true;

    Bind(wxEVT_BUTTON, &CDialogBankDownload::OnButtonDownload, this, XRCID("ID_BUTTON_DOWNLOAD"));
    Bind(wxEVT_BUTTON, &CDialogBankDownload::OnButtonSelectFile, this,
         XRCID("ID_BUTTON_SELECT_FILE"));
    Bind(wxEVT_BUTTON, &CDialogBankDownload::OnButtonCancel, this, XRCID("ID_BUTTON_CANCEL"));
    Bind(wxEVT_CLOSE_WINDOW, &CDialogBankDownload::OnCloseWindow, this);
    // Escape now acts as the Cancel button, and PressOnReturn leaves Return to that button while
    // it has the focus.
    SetEscapeId(XRCID("ID_BUTTON_CANCEL"));
    if (wxWindow* send = FindWindow(XRCID("ID_BUTTON_DOWNLOAD")))
        DialogAids::PressOnReturn(*this, *send);

    m_pCheckSafetyCopy = XRCCTRL(*this, "ID_CHECKBOX_SAFETY_COPY", wxCheckBox);
    m_pCheckVerify = XRCCTRL(*this, "ID_CHECKBOX_VERIFY", wxCheckBox);
    if (m_pCheckSafetyCopy != nullptr)
        m_pCheckSafetyCopy->SetValue(GetConfig().bSafetyCopy);
    if (m_pCheckVerify != nullptr)
        m_pCheckVerify->SetValue(GetConfig().bVerify);
    // The file label first: filling the controls may already show a preselected file.
    m_pStaticFile = XRCCTRL(*this, "ID_STATIC_FILE", wxStaticText);
    AttachControls(
        FindWindow(XRCID("ID_BUTTON_DOWNLOAD")), XRCCTRL(*this, "ID_COMBOBOX_BANK", wxComboBox),
        XRCCTRL(*this, "ID_COMBOBOX_PROGRAM", wxComboBox), FindWindow(XRCID("ID_STATIC_PROGRAM")));
    return true;
}

int CDialogBankDownload::ShowModal()
{
    return m_bLoaded ? wxDialog::ShowModal() : 1;
}

void CDialogBankDownload::SetFile(const wxString& file)
{
    CDialogBase::SetFile(file);
    if (m_pButtonAction != nullptr)
    {
        // With no file the button is disabled, which also makes PressOnReturn ignore Return.
        m_pButtonAction->Enable(!file.empty());
    }
    if (m_pStaticFile != nullptr)
    {
        DialogAids::ShowFileName(*m_pStaticFile, file, "No file selected", kFileNameWidth);
    }
}

bool CDialogBankDownload::GetSafetyCopy() const
{
    // Without the check box in the resource, the configured value stands.
    return m_pCheckSafetyCopy != nullptr ? m_pCheckSafetyCopy->GetValue() : GetConfig().bSafetyCopy;
}

bool CDialogBankDownload::GetVerify() const
{
    return m_pCheckVerify != nullptr ? m_pCheckVerify->GetValue() : GetConfig().bVerify;
}

void CDialogBankDownload::OnButtonDownload(wxCommandEvent& /*event*/)
{
    EndModal(0);
}

void CDialogBankDownload::OnButtonSelectFile(wxCommandEvent& /*event*/)
{
    // Cancelling the file dialog drops an earlier choice too: BrowseForFile then sets an empty
    // file, so Send is disabled until another is picked.
    BrowseForFile(eBrowseOpen, "Please select a bank file to send");
    SetFile(GetFile());
}

void CDialogBankDownload::OnButtonCancel(wxCommandEvent& /*event*/)
{
    EndModal(1);
}

void CDialogBankDownload::OnCloseWindow(wxCloseEvent& /*event*/)
{
    EndModal(1);
}
