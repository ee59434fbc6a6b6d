// The main window's side of the bank editors: File > Edit Bank File... and New Bank File...
// open them; their Send Bank and Send Selected go through the window's Send (its dialog, the
// safety copy and verify).
#include "FrmMain.h"

#include "Texts.h"
#include "UniqueDir.h"

#include <wx/choicdlg.h>
#include <wx/filedlg.h>

namespace
{
const char* const kBankFiles = "Bank files (*.kxr_kitbank;*.kxr_drumbank)|*.kxr_kitbank;"
                               "*.kxr_drumbank|All files (*)|*";
} // namespace

void CFrmMain::OnEditBankFile(wxCommandEvent& /*event*/)
{
    wxFileDialog dialog(this, Texts::ChooseBankFile(), m_strWorkingDir, wxEmptyString, kBankFiles,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK)
        EditBankFile(dialog.GetPath());
}

void CFrmMain::OnNewBankFile(wxCommandEvent& /*event*/)
{
    const wxString kinds[] = {Texts::KindName(Bank::eKit) + " bank",
                              Texts::KindName(Bank::eDrum) + " bank"};
    wxSingleChoiceDialog dialog(this, "Which kind of bank?", Texts::EditorCaption(), 2, kinds);
    if (dialog.ShowModal() == wxID_OK)
        NewBankFile(dialog.GetSelection() == 0 ? Bank::eKit : Bank::eDrum);
}

CFrmBankEditor* CFrmMain::EditBankFile(const wxString& path)
{
    auto* editor = new CFrmBankEditor(this, this, Bank::eKit); // the toolkit owns the frame
    if (!editor->Open(path))
    {
        editor->Destroy();
        return nullptr;
    }
    editor->Show();
    return editor;
}

CFrmBankEditor* CFrmMain::NewBankFile(Bank::EKind kind)
{
    auto* editor = new CFrmBankEditor(this, this, kind); // the toolkit owns the frame
    editor->Show();
    return editor;
}

bool CFrmMain::BankEditor_CanSend() const
{
    return CanTransfer();
}

void CFrmMain::BankEditor_SendBank(Bank::EKind kind, const wxString& path)
{
    BankSend(kind, path);
}

void CFrmMain::BankEditor_SendSelected(Bank::CBankEdit& selection)
{
    // The selection goes out as an archive of its own, which lives until the next selection:
    // the Send reads it after its safety copy.
    m_pSelectionDir = std::make_unique<CUniqueDir>();
    const Bank::EKind kind = selection.GetKind();
    const wxString path = m_pSelectionDir->GetPath("Selected " + Texts::KindName(kind) + "s." +
                                                   Bank::GetArchiveExt(kind));
    wxString error;
    if (!m_pSelectionDir->IsOk() || !selection.Save(path, false, error))
    {
        ShowDialog(Texts::SendCaption(), error.empty() ? Texts::FileWriteError() : error,
                   eDlgError);
        return;
    }
    BankSend(kind, path, false);
}
