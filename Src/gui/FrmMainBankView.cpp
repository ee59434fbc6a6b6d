// The main window's look inside bank files (File > Open Bank File..., drops) and the texts
// that show where a running transfer stands.
#include "BankArchive.h"
#include "Dialog/DialogBankView.h"
#include "Engine.h"
#include "FrmBankEditor.h"
#include "FrmMain.h"
#include "Texts.h"
#include "Manager.h"
#include "Session.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

void CFrmMain::OnOpenBankFile(wxCommandEvent& /*event*/)
{
    if (m_bBusy)
        return;
    const wxString folder = m_strWorkingDir;
    wxFileDialog dialog(this, Texts::ChooseBankFile(), folder, wxEmptyString,
                        "Bank files (*.kxr_kitbank;*.kxr_drumbank)|*.kxr_kitbank;*.kxr_drumbank|"
                        "All files (*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK)
        ViewBankFile(dialog.GetPath());
}

void CFrmMain::ViewBankFile(const wxString& path)
{
    const Bank::SArchive archive = Bank::ReadArchive(path);
    const bool canSend = CanTransfer();
    CDialogBankView view(this, path, archive, canSend, this);
    const int answer = view.ShowModal();
    if (answer == wxID_EDIT)
    {
        EditBankFile(path);
        return;
    }
    // The bank editor carries these out on the file, as its own commands do.
    unsigned int slot = 0;
    History::SEntry entry;
    if (answer == CDialogBankView::s_kCompareWith)
    {
        if (CFrmBankEditor* editor = EditBankFile(path))
            editor->CompareWithFile(view.GetComparePath());
        return;
    }
    if (answer == CDialogBankView::s_kRestore && view.GetRestore(slot, entry))
    {
        if (CFrmBankEditor* editor = EditBankFile(path))
            editor->RestoreFromHistory(slot, entry);
        return;
    }
    if (answer == CDialogBankView::s_kGetSelected)
    {
        const std::vector<unsigned int> slots = view.GetSelectedSlots();
        CFrmBankEditor* editor = StillCanTransfer() ? EditBankFile(path) : nullptr;
        if (editor != nullptr && !slots.empty())
        {
            editor->SelectSlots(slots);
            BankEditor_GetSelected(*editor, slots);
        }
        return;
    }
    if (answer == CDialogBankView::s_kSendSelected)
    {
        if (!StillCanTransfer())
            return;
        // The selected programs alone, as the bank editor's Send Selected sends them.
        Bank::CBankEdit all(archive.eKind);
        Bank::CBankEdit selection(archive.eKind);
        wxString error;
        wxString warning;
        if (!all.Load(path, error, warning))
            return;
        for (const unsigned int slot : view.GetSelectedSlots())
            if (slot < all.GetSlotCnt() && all.GetSlot(slot))
                selection.Place(slot, archive.eKind, {*all.GetSlot(slot)}, error);
        if (!selection.OccupiedSlots().empty())
            BankEditor_SendSelected(selection);
        return;
    }
    // The connection may have gone, or a transfer begun, while the view was open.
    if (answer != wxID_OK || !canSend || !archive.bOk || !StillCanTransfer())
        return;
    // The Send dialog of the archive's kind, with the file chosen; nothing goes out before
    // the user presses Send there.
    BankSend(archive.eKind, path);
}

void CFrmMain::CreatePositionLabels()
{
    // The resource places them on both sides of Cancel; they stand level with its label.
    m_pTextBank = XRCCTRL(*this, "ID_TEXT_POSITION_BANK", wxStaticText);
    m_pTextProgram = XRCCTRL(*this, "ID_TEXT_POSITION_PROGRAM", wxStaticText);
    const wxRect cancel = m_pButtonCancel->GetRect();
    for (wxStaticText* label : {m_pTextBank, m_pTextProgram})
    {
        label->Move(label->GetPosition().x, cancel.y + (cancel.height - label->GetSize().y) / 2);
        label->Hide(); // until a transfer shows its place
    }
}

void CFrmMain::ShowPosition()
{
    wxString bank;
    unsigned int program = 0;
    unsigned int count = 0;
    const CManager* manager = m_pEngine ? m_pEngine->GetManager() : nullptr;
    // Every transfer shows it: one the bank manager runs for the window, and each of an
    // operation (a Send, its safety copy and read-back, a backup, an undo).
    const bool transferring = m_bBusy || (m_pSession && m_pSession->IsRunning());
    if (transferring && manager != nullptr && manager->GetPosition(bank, program, count))
    {
        const wxString text = wxString::Format("program %u of %u", program, count);
        m_pTextBank->SetLabelText(bank);
        m_pTextProgram->SetLabelText(text);
        m_pTextBank->Show();
        m_pTextProgram->Show();
        m_pGauge->SetToolTip(bank + ": " + text);
        return;
    }
    m_pTextBank->SetLabelText(wxEmptyString);
    m_pTextProgram->SetLabelText(wxEmptyString);
    // Hidden while empty: where the system draws a label on its own background (Windows) an
    // empty one would stand on the backdrop as a bare box.
    m_pTextBank->Hide();
    m_pTextProgram->Hide();
    m_pGauge->UnsetToolTip();
}

void CFrmMain::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE && m_bBusy)
    {
        wxCommandEvent cancel(wxEVT_BUTTON, m_pButtonCancel->GetId());
        OnButtonCancel(cancel);
        return;
    }
    event.Skip();
}
