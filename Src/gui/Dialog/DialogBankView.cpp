/*
 * Shows what a bank archive holds and lets the user pick what to do with it next. The constructor
 * builds the window from a summary, the empty slots, an error if there is one, and a table with
 * one row per program. No action is carried out here: a button or menu entry stores its choice
 * where one is needed and ends the modal loop with a code, and the caller then reads the selected
 * slots, the comparison path or the program to restore. Rows and slots are linked by position
 * alone, through m_slots.
 */
#include "Dialog/DialogBankView.h"

#include "Dialog/DialogAids.h"
#include "FrmBankEditor.h"
#include "Texts.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <set>

namespace
{
const int kFileNameWidth = 420; // pixels; a longer name is shortened in the middle
const int kWrapWidth = 440;     // pixels, for the reason an archive cannot be sent
const wxSize kListSize(460, 320);
} // namespace

std::vector<CDialogBankView::SRow> CDialogBankView::S_Rows(const Bank::SArchive& archive)
{
    std::vector<SRow> rows;
    for (const Bank::SProgram& program : archive.programs)
    {
        SRow row;
        // Slots are shown from zero with three digits, so entry 7 reads "007".
        row.strSlot = program.nEntry == Bank::kNoEntry ? wxString("?")
                                                       : wxString::Format("%03u", program.nEntry);
        row.strVersion = wxString::Format("%u", program.nVersion);
        row.strSize = wxString::Format("%zu", program.data.size());
        row.strChecksum = program.bChecksumOk ? "OK" : "damaged";
        // The reasons are written for a message box; one line here.
        row.strProblem = program.strProblem;
        // The heading goes first: once the line breaks had become spaces, its text would no longer
        // match.
        row.strProblem.Replace("There was a problem with the bank archive:\n\n", "");
        row.strProblem.Replace("\n", " ");
        rows.push_back(row);
    }
    return rows;
}

wxString CDialogBankView::S_Summary(const Bank::SArchive& archive)
{
    if (!archive.bKnownKind)
        return "Not a kit or drum bank archive";
    const size_t count = archive.programs.size();
    return wxString::Format("%s bank archive: %zu program%s", Texts::KindName(archive.eKind), count,
                            count == 1 ? "" : "s");
}

wxString CDialogBankView::S_EmptySlots(const Bank::SArchive& archive)
{
    if (!archive.bKnownKind)
        return wxEmptyString;
    // With nEntryCnt 4 and programs in slots 0 and 2, the loop finds 1 and 3 missing and gives
    // "Empty slots: 001, 003". The set makes two programs with the same slot count once.
    std::set<unsigned int> held;
    for (const Bank::SProgram& program : archive.programs)
        held.insert(program.nEntry);
    wxString empty;
    for (unsigned int entry = 0; entry < archive.nEntryCnt; ++entry)
        if (held.count(entry) == 0)
            empty += (empty.empty() ? "" : ", ") + wxString::Format("%03u", entry);
    return empty.empty() ? wxString("No empty slots") : "Empty slots: " + empty;
}

std::vector<unsigned int> CDialogBankView::GetSelectedSlots() const
{
    // Selected rows with slots 12, 3 and one unreadable give 3, 12. The list must exist, so this
    // is for use after the constructor has created it.
    return DialogAids::SelectedSlots(*m_pList,
                                     [this](const wxDataViewItem& item, unsigned int& slot)
                                     { return SlotOf(item, slot); });
}

bool CDialogBankView::SlotOf(const wxDataViewItem& item, unsigned int& slot) const
{
    // An invalid item, a row outside m_slots and a program without a readable destination all
    // count as having no slot, and leave the output untouched.
    const int row = item.IsOk() ? m_pList->ItemToRow(item) : wxNOT_FOUND;
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= m_slots.size() ||
        m_slots[static_cast<size_t>(row)] == Bank::kNoEntry)
        return false;
    slot = m_slots[static_cast<size_t>(row)];
    return true;
}

void CDialogBankView::Finish(int answer)
{
    // EndModal is valid only while a modal loop runs. Without one the choice already stored by the
    // caller remains readable, and the window is left as it is.
    if (IsModal())
        EndModal(answer);
}

void CDialogBankView::ChooseCompare(const wxString& path)
{
    // The path is stored before the view ends, so it is there for GetComparePath when ShowModal
    // returns.
    m_strComparePath = path;
    Finish(s_kCompareWith);
}

std::unique_ptr<wxMenu> CDialogBankView::SlotMenu(unsigned int slot)
{
    auto menu = std::make_unique<wxMenu>();
    const Bank::SProgram* current = nullptr;
    // The search does not stop at a match: if two programs name the same slot, the last one is
    // taken as current. It stays null for a slot the archive leaves empty.
    for (const Bank::SProgram& program : m_archive.programs)
        if (program.nEntry == slot)
            current = &program;
    // The callback captures the slot by value because it runs after this method has returned. It
    // also uses this view, so the menu must not be used once the view is gone.
    CFrmBankEditor::S_AppendHistory(*menu, m_pHost, m_archive.eKind, m_strPath, slot, current,
                                    [this, slot](const History::SEntry& entry)
                                    {
                                        m_nRestoreSlot = slot;
                                        m_restore = entry;
                                        Finish(s_kRestore);
                                    });
    return menu;
}

bool CDialogBankView::GetRestore(unsigned int& slot, History::SEntry& entry) const
{
    // Bank::kNoEntry marks that no earlier program was chosen; the caller's slot and entry are
    // then left unchanged.
    if (m_nRestoreSlot == Bank::kNoEntry)
        return false;
    slot = m_nRestoreSlot;
    entry = m_restore;
    return true;
}

CDialogBankView::CDialogBankView(wxWindow* parent, const wxString& path,
                                 const Bank::SArchive& archive, bool canSend,
                                 const IBankEditorHost* host)
    : wxDialog(parent, wxID_ANY, "Bank File", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_strPath(path), m_archive(archive), m_pHost(host)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* file = new wxStaticText(this, wxID_ANY, wxEmptyString);
    DialogAids::ShowFileName(*file, path, wxEmptyString, kFileNameWidth);
    file->SetFont(file->GetFont().Bold());
    sizer->Add(file, 0, wxALL, 8);
    sizer->Add(new wxStaticText(this, wxID_ANY, S_Summary(archive)), 0, wxLEFT | wxRIGHT | wxBOTTOM,
               8);
    const wxString empty = S_EmptySlots(archive);
    if (!empty.empty())
    {
        auto* slots = new wxStaticText(this, wxID_ANY, empty);
        slots->Wrap(kWrapWidth);
        sizer->Add(slots, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    }
    if (!archive.bOk)
    {
        // Paragraph breaks become spaces so that the reason reads on after the opening words; Wrap
        // then breaks it to the window's width.
        wxString reason = archive.strError;
        reason.Replace("\n\n", " ");
        auto* problem = new wxStaticText(this, wxID_ANY, "This file cannot be sent: " + reason);
        problem->SetForegroundColour(*wxRED);
        problem->Wrap(kWrapWidth);
        sizer->Add(problem, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    }

    m_pList = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, kListSize,
                                     wxDV_ROW_LINES | wxDV_MULTIPLE);
    m_pList->AppendTextColumn("Slot", wxDATAVIEW_CELL_INERT, 50);
    m_pList->AppendTextColumn("Version", wxDATAVIEW_CELL_INERT, 70, wxALIGN_RIGHT);
    m_pList->AppendTextColumn("Size", wxDATAVIEW_CELL_INERT, 60, wxALIGN_RIGHT);
    m_pList->AppendTextColumn("Checksum", wxDATAVIEW_CELL_INERT, 90);
    m_pList->AppendTextColumn("Problem", wxDATAVIEW_CELL_INERT, 300);
    // This loop and S_Rows walk the same programs in the same order, so row n of the table belongs
    // to m_slots[n]. Sorting or skipping rows in one of them alone would make the actions hit the
    // wrong slot.
    for (const Bank::SProgram& program : archive.programs)
        m_slots.push_back(program.nEntry);
    for (const SRow& row : S_Rows(archive))
    {
        wxVector<wxVariant> values;
        for (const wxString* text :
             {&row.strSlot, &row.strVersion, &row.strSize, &row.strChecksum, &row.strProblem})
            values.push_back(wxVariant(*text));
        m_pList->AppendItem(values);
    }
    sizer->Add(m_pList, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    auto* send = new wxButton(this, wxID_OK, "Send To Drum...");
    // An archive with an error can still be viewed, and edited or compared if its kind is known,
    // but not sent whole.
    send->Enable(canSend && archive.bOk);
    buttons->Add(close, 0, wxALL, 5);
    // The bank editor does the rest: moving, and on this file Compare With, a slot's history and
    // Get Selected.
    auto* edit = new wxButton(this, wxID_EDIT, "Edit...");
    edit->Enable(archive.bKnownKind);
    edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_EDIT); });
    buttons->Add(edit, 0, wxALL, 5);
    auto* compare = new wxButton(this, s_kCompareWith, "Compare With...");
    compare->Enable(archive.bKnownKind);
    // The handler runs after the constructor has returned, so it takes a copy of the kind and not
    // a reference to the archive parameter. The file question starts in this file's own folder,
    // and an empty answer keeps the view open.
    compare->Bind(wxEVT_BUTTON,
                  [this, kind = archive.eKind](wxCommandEvent&)
                  {
                      const wxString other = CFrmBankEditor::S_AskBankFile(
                          this, kind, wxFileName(m_strPath).GetPath());
                      if (!other.empty())
                          ChooseCompare(other);
                  });
    buttons->Add(compare, 0, wxALL, 5);
    buttons->AddStretchSpacer();
    // Only the selected programs, each from or into its own slot.
    auto* get = new wxButton(this, s_kGetSelected, "Get Selected...");
    auto* selected = new wxButton(this, s_kSendSelected, "Send Selected...");
    // Both start disabled because nothing is selected yet. The button's id doubles as the answer,
    // so ShowModal returns s_kGetSelected or s_kSendSelected.
    for (wxButton* button : {get, selected})
    {
        button->Enable(false);
        button->Bind(wxEVT_BUTTON, [this, id = button->GetId()](wxCommandEvent&) { EndModal(id); });
    }
    m_pList->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                  [this, get, selected, canSend, known = archive.bKnownKind,
                   ok = archive.bOk](wxDataViewEvent&)
                  {
                      // The test counts slots, not rows: selecting only rows shown as "?" enables
                      // neither button. Get needs just a known kind, while Send Selected needs the
                      // whole archive to be without error.
                      const bool any = !GetSelectedSlots().empty();
                      get->Enable(canSend && known && any);
                      selected->Enable(canSend && ok && any);
                  });
    m_pList->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU,
                  [this](wxDataViewEvent& event)
                  {
                      unsigned int slot = 0;
                      // PopupMenu returns only when the menu is closed, so the temporary pointer
                      // keeps the menu alive for long enough.
                      if (m_archive.bKnownKind && SlotOf(event.GetItem(), slot))
                          PopupMenu(SlotMenu(slot).get());
                  });
    buttons->Add(get, 0, wxALL, 5);
    buttons->Add(selected, 0, wxALL, 5);
    buttons->Add(send, 0, wxALL, 5);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);
    // Close and Send To Drum have no handlers here: wxDialog itself ends the view for the escape
    // and affirmative ids.
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    DialogAids::PressOnReturn(*this, *send);

    // Fitting comes last, since it measures the controls added so far and makes that size the
    // window's minimum.
    SetSizerAndFit(sizer);
    Centre(wxBOTH);
}
