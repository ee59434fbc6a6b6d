// The main window's side of the bank editors: File > Edit Bank File... and New Bank File...
// open them; their Send Bank and Send Selected go through the window's Send (its dialog, the
// safety copy and verify).
#include "FrmMain.h"

#include "Engine.h"
#include "SafetyCopy.h"
#include "Texts.h"
#include "UniqueDir.h"

#include <wx/choicdlg.h>
#include <wx/filedlg.h>

#include <algorithm>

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

void CFrmMain::BankEditor_GetSelected(CFrmBankEditor& editor,
                                      const std::vector<unsigned int>& slots)
{
    if (!CanTransfer())
        return;
    const Bank::EKind kind = editor.GetBank().GetKind();
    unsigned int bank = 0;
    if (!ChooseDrumBank(&editor, kind, Texts::GetSelectedFrom(kind, Texts::JoinSlots(slots)), bank))
        return;
    // Fetched into an archive of those slots, then into the editor if it is still open.
    m_pSelectionDir = std::make_unique<CUniqueDir>();
    const wxString file = m_pSelectionDir->GetPath("Fetched." + Bank::GetArchiveExt(kind));
    const unsigned long id = editor.GetEditorId();
    RunSession(
        eOpGet, [=](CSession& session) { session.GetSlots(kind, bank, slots, file, false); },
        [this, file, id](CSession& session)
        {
            CFrmBankEditor* target = CFrmBankEditor::S_Find(id);
            if (session.GetResult() == CSession::eFailed)
                ShowDialog(Texts::GetCaption(), session.GetErrors().back(), eDlgError);
            else if (session.GetResult() == CSession::eDone && target != nullptr)
                target->PutFetched(Bank::ReadArchive(file).programs);
        });
}

bool CFrmMain::ChooseDrumBank(wxWindow* parent, Bank::EKind kind, const wxString& question,
                              unsigned int& bank)
{
    wxArrayString banks;
    for (unsigned int i = 0; i < Bank::GetBankCnt(m_pEngine->GetModel(), kind); ++i)
        banks.Add(Texts::BankLabel(kind, i));
    wxSingleChoiceDialog dialog(parent, question, Texts::EditorCaption(), banks);
    dialog.SetSelection(static_cast<int>(std::min<size_t>(m_nBank, banks.size() - 1)));
    if (dialog.ShowModal() != wxID_OK || !StillCanTransfer())
        return false;
    bank = static_cast<unsigned int>(dialog.GetSelection());
    return true;
}

void CFrmMain::BankEditor_CompareWithDrum(CFrmBankEditor& editor)
{
    if (!CanTransfer())
        return;
    const Bank::EKind kind = editor.GetBank().GetKind();
    unsigned int bank = 0;
    if (!ChooseDrumBank(&editor, kind, Texts::CompareWithWhichBank(kind), bank))
        return;
    // The bank as the editor holds it now, in an archive of its own for the comparison.
    Bank::CBankEdit now = editor.GetBank();
    m_pSelectionDir = std::make_unique<CUniqueDir>();
    const wxString file = m_pSelectionDir->GetPath("Compared." + Bank::GetArchiveExt(kind));
    wxString error;
    if (!m_pSelectionDir->IsOk() || !now.Save(file, false, error))
    {
        ShowDialog(Texts::EditorCaption(), error.empty() ? Texts::FileWriteError() : error,
                   eDlgError);
        return;
    }
    const unsigned long id = editor.GetEditorId();
    RunSession(
        eOpGet, [=](CSession& session) { session.Compare(kind, file, bank); },
        [this, id, kind, bank](CSession& session)
        {
            CFrmBankEditor* target = CFrmBankEditor::S_Find(id);
            if (session.GetResult() == CSession::eFailed && !session.GetErrors().empty())
                ShowDialog(Texts::EditorCaption(), session.GetErrors().back(), eDlgError);
            else if (session.GetResult() == CSession::eDone && target != nullptr)
                target->ShowDrumDifferences(Texts::BankLabel(kind, bank),
                                            session.GetSlotDifferences());
        });
}

Product::SModel CFrmMain::BankEditor_Model() const
{
    return m_pEngine ? m_pEngine->GetModel() : Product::SModel();
}

void CFrmMain::BankEditor_SendBank(Bank::EKind kind, const wxString& path)
{
    BankSend(kind, path);
}

void CFrmMain::BankEditor_SendSelected(Bank::CBankEdit& selection)
{
    if (!CanTransfer())
        return;
    // The selection as an archive of its own, which lives until the next one: the Send dialog
    // shows it, and the operation reads it after its safety copy.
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
    SConfig config;
    if (!ChooseBank(kind, true, path, config))
        return;
    // Each program into its own slot, and nothing else written; the safety copy and the
    // read-back cover those slots alone.
    std::vector<CSession::SProgramSource> sources;
    for (const unsigned int slot : selection.OccupiedSlots())
    {
        CSession::SProgramSource source;
        source.strFile = path;
        source.nFrom = static_cast<int>(slot);
        source.nSlot = slot;
        sources.push_back(source);
    }
    const unsigned int bank = config.nBank;
    const bool verify = config.bVerify;
    const wxString safetyDir = config.bSafetyCopy ? Safety::GetDefaultDir() : wxString();
    RunSession(
        eOpSend,
        [=](CSession& session) { session.SendPrograms(kind, sources, bank, verify, safetyDir); },
        [this](CSession& session)
        {
            if (session.GetResult() == CSession::eFailed)
                ReportFailedSend(session);
        });
}
