/*
 * Shows one bank as a table of slots and lets the user edit, compare, drag, save and send it. The
 * bank object holds the data and the table is a view of it: an edit changes the bank first and
 * then calls ShowBank, which refreshes the cells, the difference marks, the title and the
 * commands. Open editors register in a shared list and know each other by number, which is how
 * comparisons and drags between windows find their partner. Work with the drum goes through the
 * host, which may be null.
 */
#include "FrmBankEditor.h"

#include "Dialog/DialogAids.h"
#include "SafetyCopy.h"
#include "Texts.h"

#include <messaging/CRC.h>

#include <wx/dataview.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <algorithm>

namespace
{
const int kIdSendBank = wxID_HIGHEST + 1;
const int kIdSendSelected = wxID_HIGHEST + 2;
const int kIdCompare = wxID_HIGHEST + 3;
const int kIdGetSelected = wxID_HIGHEST + 4;
const int kIdCompareDrum = wxID_HIGHEST + 5;
// The history ids are open-ended upwards, one for each entry, so the id of a new command has to
// stay below this base. Entry 2 of a history gets wxID_HIGHEST + 102.
const int kIdHistory = wxID_HIGHEST + 100; // + the entry's index in the slot's history
const wxSize kListSize(470, 560);

// What a drag between editors carries: "<process id> <editor id> <slot> <slot> ...". The
// process id keeps a drag from another run of the program from being read as one of ours.
const wxDataFormat& SlotsFormat()
{
    static const wxDataFormat format("application/x-kettro-slots");
    return format;
}

// Cut and copied programs, shared by the editors of this run.
struct SClipboard
{
    Bank::EKind eKind = Bank::eKit;
    std::vector<Bank::SProgram> programs;
};
SClipboard& Clipboard()
{
    static SClipboard clipboard;
    return clipboard;
}

// Incremented before use, so the first editor is number 1 and 0 is left to mean "no editor" in
// m_nComparedWith.
unsigned long g_nextId = 0;
std::vector<CFrmBankEditor*> g_editors;
} // namespace

const std::vector<CFrmBankEditor*>& CFrmBankEditor::S_Editors()
{
    return g_editors;
}

// Numbers are handed out in rising order and the destructor takes an editor out of the list, so a
// number kept from an editor that is gone finds null, where a kept pointer would dangle.
CFrmBankEditor* CFrmBankEditor::S_Find(unsigned long id)
{
    for (CFrmBankEditor* editor : g_editors)
        if (editor->m_nId == id)
            return editor;
    return nullptr;
}

CFrmBankEditor::CFrmBankEditor(wxWindow* parent, IBankEditorHost* host, Bank::EKind kind)
    : wxFrame(parent, wxID_ANY, Texts::EditorCaption()), m_pHost(host), m_bank(kind),
      m_nId(++g_nextId)
{
    g_editors.push_back(this);
    // The order matters: ShowBank writes into the rows that BuildTable appends, and it ends in
    // UpdateCommands, which needs the menu bar from BuildMenu.
    BuildMenu();
    BuildTable();
    Bind(wxEVT_CLOSE_WINDOW, &CFrmBankEditor::OnClose, this);
    ShowBank();
}

CFrmBankEditor::~CFrmBankEditor()
{
    g_editors.erase(std::remove(g_editors.begin(), g_editors.end(), this), g_editors.end());
}

void CFrmBankEditor::BuildMenu()
{
    auto* file = new wxMenu;
    file->Append(wxID_SAVE, "&Save\tCtrl+S", "Save the bank file");
    file->Append(wxID_SAVEAS, "Save &As...\tCtrl+Shift+S", "Save the bank under a new name");
    file->AppendSeparator();
    file->Append(kIdCompare, "Compare &With...",
                 "Mark the slots that differ from another bank file");
    file->Append(kIdCompareDrum, "Compare With &Drum...",
                 "Mark the slots that differ from a bank of the drum");
    file->AppendSeparator();
    file->Append(kIdGetSelected, "&Get Selected From Drum...",
                 "Fetch the programs of the selected slots from the drum into them");
    file->Append(kIdSendBank, "Send &Bank...", "Send the whole bank to the drum");
    file->Append(kIdSendSelected, "Send Se&lected...", "Send only the selected slots to the drum");
    file->AppendSeparator();
    file->Append(wxID_CLOSE, "&Close\tCtrl+W", "Close the editor");
    auto* edit = new wxMenu;
    edit->Append(wxID_UNDO, "&Undo\tCtrl+Z");
    edit->Append(wxID_REDO, "&Redo\tCtrl+Y");
    edit->AppendSeparator();
    edit->Append(wxID_CUT, "Cu&t\tCtrl+X");
    edit->Append(wxID_COPY, "&Copy\tCtrl+C");
    edit->Append(wxID_PASTE, "&Paste\tCtrl+V", "Paste into the selected slot and those after it");
    edit->Append(wxID_DELETE, "&Delete\tDel", "Empty the selected slots");
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    SetMenuBar(bar);

    // The handlers sit on the frame and not on the menus, so the context menu reaches the same
    // ones by using the same ids.
    Bind(wxEVT_MENU, &CFrmBankEditor::OnSave, this, wxID_SAVE);
    Bind(wxEVT_MENU, &CFrmBankEditor::OnSaveAs, this, wxID_SAVEAS);
    Bind(wxEVT_MENU, &CFrmBankEditor::OnCompareWith, this, kIdCompare);
    Bind(wxEVT_MENU, &CFrmBankEditor::OnCompareWithDrum, this, kIdCompareDrum);
    Bind(wxEVT_MENU, &CFrmBankEditor::OnGetSelected, this, kIdGetSelected);
    Bind(wxEVT_MENU, &CFrmBankEditor::OnSendBank, this, kIdSendBank);
    Bind(wxEVT_MENU, &CFrmBankEditor::OnSendSelected, this, kIdSendSelected);
    // Close raises the close event, so this command passes through OnClose and its question about
    // unsaved changes; calling Destroy here would skip it.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
    Bind(wxEVT_MENU, &CFrmBankEditor::OnUndo, this, wxID_UNDO);
    Bind(wxEVT_MENU, &CFrmBankEditor::OnRedo, this, wxID_REDO);
    Bind(wxEVT_MENU, &CFrmBankEditor::OnCut, this, wxID_CUT);
    Bind(wxEVT_MENU, &CFrmBankEditor::OnCopy, this, wxID_COPY);
    Bind(wxEVT_MENU, &CFrmBankEditor::OnPaste, this, wxID_PASTE);
    Bind(wxEVT_MENU, &CFrmBankEditor::OnDelete, this, wxID_DELETE);
}

void CFrmBankEditor::BuildTable()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_pSummary = new wxStaticText(this, wxID_ANY, wxEmptyString);
    sizer->Add(m_pSummary, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    m_pCompared = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
    m_pCompared->SetForegroundColour(wxColour(0xB0, 0x30, 0x00));
    sizer->Add(m_pCompared, 0, wxEXPAND | wxALL, 8);
    m_pList = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, kListSize,
                                     wxDV_ROW_LINES | wxDV_MULTIPLE);
    m_pList->AppendTextColumn("Slot", wxDATAVIEW_CELL_INERT, 60);
    m_pList->AppendTextColumn("Version", wxDATAVIEW_CELL_INERT, 70, wxALIGN_RIGHT);
    m_pList->AppendTextColumn("Size", wxDATAVIEW_CELL_INERT, 60, wxALIGN_RIGHT);
    m_pList->AppendTextColumn("Checksum", wxDATAVIEW_CELL_INERT, 110);
    m_pList->AppendTextColumn("Empty", wxDATAVIEW_CELL_INERT, 60);
    m_pList->AppendTextColumn("Differs", wxDATAVIEW_CELL_INERT, 90);
    // One row for each slot, added once and in slot order. The columns are not sortable, so row
    // number and slot number stay the same, which SlotOf and SelectSlots rely on.
    for (unsigned int slot = 0; slot < m_bank.GetSlotCnt(); ++slot)
    {
        wxVector<wxVariant> values(eColCount, wxVariant(wxString()));
        m_pList->AppendItem(values);
    }
    sizer->Add(m_pList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(sizer);

    m_pList->EnableDragSource(SlotsFormat());
    wxVector<wxDataFormat> formats;
    formats.push_back(SlotsFormat());
    formats.push_back(wxDataFormat(wxDF_FILENAME));
    m_pList->EnableDropTargets(formats);
    m_pList->Bind(wxEVT_DATAVIEW_ITEM_BEGIN_DRAG, &CFrmBankEditor::OnBeginDrag, this);
    m_pList->Bind(wxEVT_DATAVIEW_ITEM_DROP_POSSIBLE, &CFrmBankEditor::OnDropPossible, this);
    m_pList->Bind(wxEVT_DATAVIEW_ITEM_DROP, &CFrmBankEditor::OnDrop, this);
    m_pList->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &CFrmBankEditor::OnContextMenu, this);
    m_pList->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { UpdateCommands(); });
}

bool CFrmBankEditor::Open(const wxString& path)
{
    wxString error;
    wxString warning;
    // Loading goes into a separate bank, so a failed load leaves the shown bank and its unsaved
    // changes untouched. A warning does not stop the opening; it is told once the new bank is on
    // screen.
    Bank::CBankEdit bank(m_bank.GetKind());
    if (!bank.Load(path, error, warning))
    {
        Tell(error);
        return false;
    }
    // A bank of the other kind has as many slots; the table stays.
    m_bank = std::move(bank);
    ShowBank();
    if (!warning.empty())
        Tell(warning);
    return true;
}

wxString CFrmBankEditor::GetCell(unsigned int slot, unsigned int column) const
{
    return m_pList->GetTextValue(slot, column);
}

void CFrmBankEditor::ShowBank()
{
    for (unsigned int slot = 0; slot < m_bank.GetSlotCnt(); ++slot)
    {
        const Bank::CBankEdit::Slot& program = m_bank.GetSlot(slot);
        wxString cells[eColCount];
        cells[eColSlot] = wxString::Format("%03u", slot);
        if (program)
        {
            cells[eColVersion] = wxString::Format("%u", program->nVersion);
            cells[eColSize] = wxString::Format("%zu", program->data.size());
            const Tirra::CRC::CCRC32 crc(program->data.data(),
                                         static_cast<unsigned>(program->data.size()));
            cells[eColChecksum] =
                program->strProblem.empty() ? wxString::Format("%08X", crc.Get()) : "damaged";
        }
        else
            cells[eColEmpty] = "empty";
        // Cells whose text is unchanged are left alone, so an edit of one slot does not rewrite
        // the whole table. The loop stops before eColDiffers, whose text belongs to UpdateMarks.
        for (unsigned int column = 0; column < eColDiffers; ++column)
            if (m_pList->GetTextValue(slot, column) != cells[column])
                m_pList->SetTextValue(cells[column], slot, column);
    }
    // Differences from the instrument's bank hold for the bank as it was compared.
    m_strDrumBank.clear();
    m_drumDifferences.clear();
    UpdateMarks();
    // The partner's marks depend on this bank too. It gets UpdateMarks and not ShowBank, because
    // its ShowBank would call back here and the two would go on without end.
    if (CFrmBankEditor* other = S_Find(m_nComparedWith))
        other->UpdateMarks();
    UpdateTitle();
    UpdateCommands();
}

void CFrmBankEditor::UpdateMarks()
{
    const auto held = static_cast<unsigned int>(m_bank.OccupiedSlots().size());
    const wxString summary =
        wxString::Format("%s bank: %u program%s, %u empty slot%s",
                         Texts::KindName(m_bank.GetKind()), held, held == 1 ? "" : "s",
                         m_bank.GetSlotCnt() - held, m_bank.GetSlotCnt() - held == 1 ? "" : "s");
    std::vector<wxString> marks(m_bank.GetSlotCnt());
    wxString compared;
    m_differing.clear();
    // The marks are worked out afresh from both banks each time. When the partner has gone or now
    // holds the other kind, nothing is compared and the else branch forgets its number.
    const CFrmBankEditor* other = S_Find(m_nComparedWith);
    if (other != nullptr && other->m_bank.GetKind() == m_bank.GetKind())
    {
        const Bank::EKind kind = m_bank.GetKind();
        // This bank is passed first, so eOnlyA means a program that only this editor has. The
        // partner passes its own bank first, so a slot marked "only here" in one window is "only
        // there" in the other.
        for (const Bank::SSlotDifference& difference :
             Bank::CompareArchives(kind, m_bank.ToArchive(), other->m_bank.ToArchive()))
        {
            m_differing.push_back(difference.nSlot);
            marks[difference.nSlot] = difference.eState == Bank::ESlotState::eChanged ? "changed"
                                      : difference.eState == Bank::ESlotState::eOnlyA
                                          ? "only here"
                                          : "only there";
        }
        // Two backups of one bank share their name: the folder tells them apart.
        const wxFileName file(other->m_bank.GetPath());
        const wxString name = file.GetDirCount() > 0
                                  ? file.GetDirs().Last() + "/" + file.GetFullName()
                                  : other->DisplayName();
        compared = Texts::DifferFrom(static_cast<unsigned int>(m_differing.size()), name);
    }
    else
        m_nComparedWith = 0;
    // The label doubles as the flag for a comparison with the drum, so a label with an empty
    // difference list is still reported, with a count of 0. ShowDrumDifferences and CompareWith
    // each end the other sort of comparison, so the two blocks do not mix their marks.
    if (!m_strDrumBank.empty())
    {
        for (const Bank::SSlotDifference& difference : m_drumDifferences)
        {
            m_differing.push_back(difference.nSlot);
            marks[difference.nSlot] = difference.eState == Bank::ESlotState::eChanged ? "changed"
                                      : difference.eState == Bank::ESlotState::eOnlyA
                                          ? "only here"
                                          : "only in drum";
        }
        compared = Texts::DifferFrom(static_cast<unsigned int>(m_drumDifferences.size()),
                                     m_strDrumBank + " of the drum");
    }
    for (unsigned int slot = 0; slot < m_bank.GetSlotCnt(); ++slot)
        if (m_pList->GetTextValue(slot, eColDiffers) != marks[slot])
            m_pList->SetTextValue(marks[slot], slot, eColDiffers);
    m_pSummary->SetLabel(summary);
    m_pCompared->SetLabel(compared);
    m_pCompared->SetToolTip(compared);
    // A hidden label takes no room in the sizer, so the layout is redone when the label appears or
    // goes, and only then.
    if (m_pCompared->IsShown() != !compared.empty())
    {
        m_pCompared->Show(!compared.empty());
        Layout();
    }
}

void CFrmBankEditor::ShowDrumDifferences(const wxString& label,
                                         const std::vector<Bank::SSlotDifference>& differences)
{
    // One comparison at a time: another editor's marks go.
    if (CFrmBankEditor* before = S_Find(m_nComparedWith))
    {
        m_nComparedWith = 0;
        // The partner's number must be 0 before it redraws, otherwise its UpdateMarks would find
        // this editor again and keep the marks.
        before->m_nComparedWith = 0;
        before->UpdateMarks();
    }
    m_strDrumBank = label;
    m_drumDifferences = differences;
    UpdateMarks();
}

void CFrmBankEditor::OnCompareWithDrum(wxCommandEvent& /*event*/)
{
    if (m_pHost != nullptr && m_pHost->BankEditor_CanSend())
        m_pHost->BankEditor_CompareWithDrum(*this);
}

void CFrmBankEditor::CompareWith(CFrmBankEditor& other)
{
    for (CFrmBankEditor* editor : {this, &other})
    {
        editor->m_strDrumBank.clear();
        editor->m_drumDifferences.clear();
    }
    if (other.m_bank.GetKind() != m_bank.GetKind())
    {
        Tell(Texts::KindsNeverMix(other.m_bank.GetKind(), m_bank.GetKind()));
        return;
    }
    // One comparison at a time for each: a third editor's marks go.
    for (CFrmBankEditor* editor : {this, &other})
        if (CFrmBankEditor* before = S_Find(editor->m_nComparedWith))
        {
            // With A and B compared and A now to be compared with C, B is set to 0 and redrawn
            // without marks; then A and C are linked below.
            before->m_nComparedWith = 0;
            before->UpdateMarks();
        }
    // The link is kept on both sides: an editor draws its marks from its own number, and ShowBank
    // uses that number to refresh the partner after an edit.
    m_nComparedWith = other.m_nId;
    other.m_nComparedWith = m_nId;
    UpdateMarks();
    other.UpdateMarks();
}

std::vector<unsigned int> CFrmBankEditor::GetDifferingSlots() const
{
    return m_differing;
}

wxString CFrmBankEditor::S_AskBankFile(wxWindow* parent, Bank::EKind kind, const wxString& folder)
{
    const wxString ext = Bank::GetArchiveExt(kind);
    wxFileDialog dialog(
        parent, Texts::ChooseBankFile(), folder, wxEmptyString,
        wxString::Format("%s bank files (*.%s)|*.%s", Texts::KindName(kind), ext, ext),
        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString CFrmBankEditor::AskComparePath()
{
    return S_AskBankFile(this, m_bank.GetKind(), wxFileName(m_bank.GetPath()).GetPath());
}

void CFrmBankEditor::OnCompareWith(wxCommandEvent& /*event*/)
{
    const wxString path = AskComparePath();
    if (!path.empty())
        CompareWithFile(path);
}

CFrmBankEditor* CFrmBankEditor::CompareWithFile(const wxString& path)
{
    // The other bank in an editor of its own, beside this one.
    auto* other = new CFrmBankEditor(GetParent(), m_pHost, m_bank.GetKind());
    // The file is opened before the window is shown, so one that fails to load brings up an error
    // box and no empty editor. Destroy is the way to discard a frame, as it lets pending events
    // finish first.
    if (!other->Open(path))
    {
        other->Destroy();
        return nullptr;
    }
    other->SetPosition(GetScreenRect().GetTopRight() + wxPoint(8, 0));
    other->Show();
    CompareWith(*other);
    return other;
}

// ---- History of a slot ----------------------------------------------------------------------

bool CFrmBankEditor::S_BankOfFile(const IBankEditorHost* host, Bank::EKind kind,
                                  const wxString& path, unsigned int& bank)
{
    // Without a host the default model is used. An unsaved bank has no path and so belongs to no
    // bank number; `bank` counts only when true is returned.
    const Product::SModel model = host != nullptr ? host->BankEditor_Model() : Product::SModel();
    return !path.empty() && Bank::BankNamedBy(model, kind, path, bank);
}

std::vector<History::SEntry> CFrmBankEditor::S_History(const IBankEditorHost* host,
                                                       Bank::EKind kind, const wxString& path,
                                                       unsigned int slot,
                                                       const Bank::SProgram* current)
{
    unsigned int bank = 0;
    if (slot >= Bank::GetEntryCnt(kind) || !S_BankOfFile(host, kind, path, bank))
        return {};
    return History::SlotHistory(kind, bank, slot, current, Safety::GetDefaultDir(),
                                host != nullptr ? host->BankEditor_BackupDir() : wxString());
}

std::vector<History::SEntry> CFrmBankEditor::GetHistory(unsigned int slot) const
{
    if (slot >= m_bank.GetSlotCnt())
        return {};
    const Bank::CBankEdit::Slot& current = m_bank.GetSlot(slot);
    return S_History(m_pHost, m_bank.GetKind(), m_bank.GetPath(), slot,
                     current ? &*current : nullptr);
}

void CFrmBankEditor::S_AppendHistory(wxMenu& menu, const IBankEditorHost* host, Bank::EKind kind,
                                     const wxString& path, unsigned int slot,
                                     const Bank::SProgram* current,
                                     const std::function<void(const History::SEntry&)>& restore)
{
    // The dates at which the slot held another program; one restores it.
    auto* history = new wxMenu;
    const std::vector<History::SEntry> entries = S_History(host, kind, path, slot, current);
    unsigned int bank = 0;
    // One disabled line tells the user why there is nothing to restore: the path gives no bank
    // number, or the slot has no history. S_History returns an empty list in both cases, hence the
    // separate test of the bank here.
    if (!S_BankOfFile(host, kind, path, bank))
        history->Append(wxID_ANY, Texts::NoBankForHistory())->Enable(false);
    else if (entries.empty())
        history->Append(wxID_ANY, Texts::NoHistory())->Enable(false);
    for (size_t i = 0; i < entries.size(); ++i)
        history->Append(kIdHistory + static_cast<int>(i),
                        Texts::HistoryEntry(entries[i].when.Format("%Y-%m-%d %H:%M:%S"),
                                            entries[i].bSafetyCopy,
                                            wxFileName(entries[i].strPath).GetFullName()));
    if (menu.GetMenuItemCount() > 0)
        menu.AppendSeparator();
    menu.AppendSubMenu(history, Texts::HistoryOf(Texts::SlotName(kind, slot)));
    // The handler keeps its own copies of the entries and the callback, because the menu is shown
    // after this function has returned. The id range ends one past the last entry, so the index is
    // checked: with 3 entries, kIdHistory + 0 to + 2 restore and + 3 does nothing.
    menu.Bind(
        wxEVT_MENU,
        [restore, entries](wxCommandEvent& chosen)
        {
            const size_t index = static_cast<size_t>(chosen.GetId() - kIdHistory);
            if (index < entries.size())
                restore(entries[index]);
        },
        kIdHistory, kIdHistory + static_cast<int>(entries.size()));
}

bool CFrmBankEditor::RestoreFromHistory(unsigned int slot, const History::SEntry& entry)
{
    wxString refused;
    // A restore goes through Place like a paste or a drop. Refusal and change are handled
    // separately: a text is told whenever there is one, but the table is redrawn only if the bank
    // changed.
    const bool changed = m_bank.Place(slot, m_bank.GetKind(), {entry.program}, refused);
    if (!refused.empty())
        Tell(refused);
    if (!changed)
        return false;
    ShowBank();
    SelectSlots({slot});
    return true;
}

wxString CFrmBankEditor::DisplayName() const
{
    return m_bank.GetPath().empty() ? Texts::NewBankName(m_bank.GetKind())
                                    : wxFileName(m_bank.GetPath()).GetFullName();
}

void CFrmBankEditor::UpdateTitle()
{
    SetTitle((m_bank.IsModified() ? "*" : "") + DisplayName() + " - " + Texts::EditorCaption());
}

void CFrmBankEditor::UpdateCommands()
{
    wxMenuBar* bar = GetMenuBar();
    const std::vector<unsigned int> selected = GetSelectedSlots();
    // Cut, copy, delete and sending the selection need at least one program in the selected slots.
    // Fetching from the drum needs only selected slots, which may be empty, because it fills them.
    // Whatever involves the drum also needs a host that can send now.
    const bool programs = !m_bank.Programs(selected).empty();
    const bool canSend = m_pHost != nullptr && m_pHost->BankEditor_CanSend();
    bar->Enable(wxID_UNDO, m_bank.CanUndo());
    bar->Enable(wxID_REDO, m_bank.CanRedo());
    bar->Enable(wxID_CUT, programs);
    bar->Enable(wxID_COPY, programs);
    bar->Enable(wxID_DELETE, programs);
    bar->Enable(wxID_PASTE, !Clipboard().programs.empty());
    bar->Enable(wxID_SAVE, !m_bank.OccupiedSlots().empty());
    bar->Enable(wxID_SAVEAS, !m_bank.OccupiedSlots().empty());
    bar->Enable(kIdSendBank, canSend && !m_bank.OccupiedSlots().empty());
    bar->Enable(kIdSendSelected, canSend && programs);
    bar->Enable(kIdGetSelected, canSend && !selected.empty());
    bar->Enable(kIdCompareDrum, canSend);
}

bool CFrmBankEditor::SlotOf(const wxDataViewItem& item, unsigned int& slot) const
{
    // False for a position beside the rows; `slot` is then left as it was, so a caller can try a
    // second item, as DropSlotOf does.
    const int row = item.IsOk() ? m_pList->ItemToRow(item) : wxNOT_FOUND;
    if (row == wxNOT_FOUND || static_cast<unsigned int>(row) >= m_bank.GetSlotCnt())
        return false;
    slot = static_cast<unsigned int>(row);
    return true;
}

std::vector<unsigned int> CFrmBankEditor::GetSelectedSlots() const
{
    return DialogAids::SelectedSlots(*m_pList,
                                     [this](const wxDataViewItem& item, unsigned int& slot)
                                     { return SlotOf(item, slot); });
}

void CFrmBankEditor::SelectSlots(const std::vector<unsigned int>& slots)
{
    m_pList->UnselectAll();
    // Slots past the end are skipped, so callers need not cut their list: asking for 126 to 129 in
    // a bank of 128 selects 126 and 127.
    for (const unsigned int slot : slots)
        if (slot < m_bank.GetSlotCnt())
            m_pList->SelectRow(slot);
    // The commands are updated here because selecting rows from code is not relied on to raise the
    // selection event.
    UpdateCommands();
}

unsigned int CFrmBankEditor::FirstSelected() const
{
    const std::vector<unsigned int> slots = GetSelectedSlots();
    // Slot 0 stands in when nothing is selected, so a paste then starts at the top of the bank.
    return slots.empty() ? 0 : slots.front();
}

// ---- Edits ----------------------------------------------------------------------------------

bool CFrmBankEditor::DropSlots(const CFrmBankEditor& source, const std::vector<unsigned int>& slots,
                               unsigned int target)
{
    wxString refused;
    bool changed = false;
    std::vector<unsigned int> landed;
    // Within one bank the slots are moved. From another editor the programs are copied: `source`
    // is const, so that bank keeps them.
    if (&source == this)
    {
        changed = m_bank.Move(slots, target, refused);
        // The moved slots are taken to lie side by side from the target on: slots 3, 8 and 9
        // dropped on 20 select 20, 21 and 22.
        for (size_t i = 0; i < slots.size(); ++i)
            landed.push_back(target + static_cast<unsigned int>(i));
    }
    else
    {
        const std::vector<Bank::SProgram> programs = source.GetBank().Programs(slots);
        changed = m_bank.Place(target, source.GetBank().GetKind(), programs, refused);
        for (size_t i = 0; i < programs.size(); ++i)
            landed.push_back(target + static_cast<unsigned int>(i));
    }
    if (!refused.empty())
        Tell(refused);
    if (!changed)
        return false;
    ShowBank();
    SelectSlots(landed);
    return true;
}

bool CFrmBankEditor::DropFiles(const wxArrayString& files, unsigned int target)
{
    std::vector<Bank::SProgram> programs;
    const Bank::EKind kind = m_bank.GetKind();
    // All files are read and checked before the bank is touched, so one unusable file among
    // several refuses the whole drop and nothing is placed.
    for (const wxString& file : files)
    {
        Bank::EKind fileKind = kind;
        if (!Bank::KindOfProgramFile(file, fileKind))
        {
            Tell(Texts::NotAProgramFile(file));
            return false;
        }
        if (fileKind != kind)
        {
            Tell(Texts::KindsNeverMix(fileKind, kind));
            return false;
        }
        Bank::SProgram program = Bank::ReadProgramFile(kind, file);
        if (!program.strProblem.empty())
        {
            Tell(program.strProblem);
            return false;
        }
        programs.push_back(std::move(program));
    }
    wxString refused;
    const bool changed = m_bank.Place(target, kind, programs, refused);
    if (!refused.empty())
        Tell(refused);
    if (!changed)
        return false;
    ShowBank();
    std::vector<unsigned int> landed;
    for (size_t i = 0; i < programs.size(); ++i)
        landed.push_back(target + static_cast<unsigned int>(i));
    SelectSlots(landed);
    return true;
}

void CFrmBankEditor::OnUndo(wxCommandEvent& /*event*/)
{
    if (m_bank.Undo())
        ShowBank();
}

void CFrmBankEditor::OnRedo(wxCommandEvent& /*event*/)
{
    if (m_bank.Redo())
        ShowBank();
}

void CFrmBankEditor::OnCopy(wxCommandEvent& /*event*/)
{
    std::vector<Bank::SProgram> programs = m_bank.Programs(GetSelectedSlots());
    // Without a program to copy, the clipboard keeps its old content and is not emptied.
    if (programs.empty())
        return;
    Clipboard().eKind = m_bank.GetKind();
    Clipboard().programs = std::move(programs);
    UpdateCommands();
}

void CFrmBankEditor::OnCut(wxCommandEvent& event)
{
    // The copy comes first, since deleting empties the slots it reads.
    OnCopy(event);
    OnDelete(event);
}

void CFrmBankEditor::OnPaste(wxCommandEvent& /*event*/)
{
    const std::vector<Bank::SProgram> programs = Clipboard().programs;
    const unsigned int first = FirstSelected();
    wxString refused;
    const bool changed = m_bank.Place(first, Clipboard().eKind, programs, refused);
    if (!refused.empty())
        Tell(refused);
    if (!changed)
        return;
    ShowBank();
    std::vector<unsigned int> landed;
    for (size_t i = 0; i < programs.size(); ++i)
        landed.push_back(first + static_cast<unsigned int>(i));
    SelectSlots(landed);
}

void CFrmBankEditor::OnDelete(wxCommandEvent& /*event*/)
{
    if (m_bank.Clear(GetSelectedSlots()))
        ShowBank();
}

// ---- Drag and drop --------------------------------------------------------------------------

void CFrmBankEditor::OnBeginDrag(wxDataViewEvent& event)
{
    unsigned int slot = 0;
    // A drag has to start on a slot with a program; an empty slot or the space beside the rows
    // cancels it. Other empty slots in the selection still travel in the list.
    if (!SlotOf(event.GetItem(), slot) || !m_bank.GetSlot(slot))
    {
        event.Veto();
        return;
    }
    // The selection when the drag starts on it, else the one slot under the pointer.
    std::vector<unsigned int> slots = GetSelectedSlots();
    if (std::find(slots.begin(), slots.end(), slot) == slots.end())
        slots = {slot};
    // Only numbers travel, not program data: the receiving editor finds the source by its number
    // and reads the slots at drop time. Process 4711, editor 2 and slots 0 and 5 give "4711 2 0
    // 5".
    wxString payload = wxString::Format("%lu %lu", wxGetProcessId(), m_nId);
    for (const unsigned int dragged : slots)
        payload += wxString::Format(" %u", dragged);
    const wxScopedCharBuffer bytes = payload.utf8_str();
    auto data = std::make_unique<wxCustomDataObject>(SlotsFormat());
    data->SetData(bytes.length(), bytes.data());
    event.SetDataObject(data.release()); // the control owns it from here
    event.SetDragFlags(wxDrag_AllowMove);
}

bool CFrmBankEditor::DropSlotOf(const wxDataViewEvent& event, unsigned int& slot) const
{
    // The toolkit's drop events on GTK name the first row for a drop onto any row of a list;
    // the row under the pointer is the one the user chose.
    wxDataViewItem hit;
    // HitTest wants coordinates relative to the list, hence the conversion. If it finds no row,
    // the event's own item is tried, and false means that neither gave a slot.
    wxDataViewColumn* column = nullptr;
    m_pList->HitTest(m_pList->ScreenToClient(wxGetMousePosition()), hit, column);
    return SlotOf(hit, slot) || SlotOf(event.GetItem(), slot);
}

void CFrmBankEditor::OnDropPossible(wxDataViewEvent& event)
{
    unsigned int slot = 0;
    if (!DropSlotOf(event, slot))
        event.Veto();
    else
        event.SetDropEffect(event.GetDataFormat() == SlotsFormat() ? wxDragMove : wxDragCopy);
}

void CFrmBankEditor::OnDrop(wxDataViewEvent& event)
{
    unsigned int target = 0;
    if (!DropSlotOf(event, target))
    {
        event.Veto();
        return;
    }
    if (event.GetDataFormat() == wxDataFormat(wxDF_FILENAME))
    {
        wxFileDataObject files;
        files.SetData(event.GetDataSize(), event.GetDataBuffer());
        if (!DropFiles(files.GetFilenames(), target))
            event.Veto();
        return;
    }
    // The length is passed because OnBeginDrag stores the bytes without a terminating zero.
    const wxString payload =
        wxString::FromUTF8(static_cast<const char*>(event.GetDataBuffer()), event.GetDataSize());
    wxStringTokenizer words(payload, " ");
    unsigned long process = 0;
    unsigned long editor = 0;
    // Editor numbers start at 1 in each run, so number 2 of another run could match an editor here
    // if the process were not compared. A payload that does not begin with two numbers is refused
    // as well.
    if (!words.GetNextToken().ToULong(&process) || !words.GetNextToken().ToULong(&editor) ||
        process != wxGetProcessId())
    {
        event.Veto();
        return;
    }
    std::vector<unsigned int> slots;
    while (words.HasMoreTokens())
    {
        unsigned long slot = 0;
        if (words.GetNextToken().ToULong(&slot))
            slots.push_back(static_cast<unsigned int>(slot));
    }
    // The source may have been closed during the drag; S_Find then gives null and the drop is
    // refused.
    const CFrmBankEditor* source = S_Find(editor);
    if (source == nullptr || !DropSlots(*source, slots, target))
        event.Veto();
}

void CFrmBankEditor::OnContextMenu(wxDataViewEvent& event)
{
    unsigned int slot = 0;
    // A right click outside the selection selects the clicked row alone, so the commands act on
    // what the user pointed at; a click inside it leaves the whole selection standing.
    if (SlotOf(event.GetItem(), slot) && !m_pList->IsSelected(event.GetItem()))
        SelectSlots({slot});
    wxMenu menu;
    menu.Append(wxID_CUT, "Cu&t");
    menu.Append(wxID_COPY, "&Copy");
    menu.Append(wxID_PASTE, "&Paste");
    menu.Append(wxID_DELETE, "&Delete");
    const bool programs = !m_bank.Programs(GetSelectedSlots()).empty();
    menu.Enable(wxID_CUT, programs);
    menu.Enable(wxID_COPY, programs);
    menu.Enable(wxID_DELETE, programs);
    menu.Enable(wxID_PASTE, !Clipboard().programs.empty());
    // The history belongs to the one slot clicked, even if several are selected. `slot` is
    // captured by value, so a restore goes to that slot whatever is selected by then.
    if (SlotOf(event.GetItem(), slot))
    {
        const Bank::CBankEdit::Slot& current = m_bank.GetSlot(slot);
        S_AppendHistory(
            menu, m_pHost, m_bank.GetKind(), m_bank.GetPath(), slot, current ? &*current : nullptr,
            [this, slot](const History::SEntry& entry) { RestoreFromHistory(slot, entry); });
    }
    PopupMenu(&menu);
}

// ---- Saving and sending ---------------------------------------------------------------------

bool CFrmBankEditor::SaveTo(const wxString& path)
{
    wxString error;
    if (!m_bank.Save(path, true, error))
    {
        Tell(error);
        return false;
    }
    UpdateTitle();
    return true;
}

bool CFrmBankEditor::Save()
{
    // A bank without a path is asked for a name. False covers a failed write and a cancelled
    // dialog alike, and OnClose and OnSendBank both take it as a reason to stop.
    return m_bank.GetPath().empty() ? SaveAs() : SaveTo(m_bank.GetPath());
}

bool CFrmBankEditor::SaveAs()
{
    const wxString path = AskSavePath();
    return !path.empty() && SaveTo(path);
}

wxString CFrmBankEditor::AskSavePath()
{
    const wxString ext = Bank::GetArchiveExt(m_bank.GetKind());
    const wxFileName current(m_bank.GetPath());
    const wxString name = m_bank.GetPath().empty()
                              ? Texts::NewBankName(m_bank.GetKind()) + "." + ext
                              : current.GetFullName();
    wxFileDialog dialog(
        this, "Save bank file as...", current.GetPath(), name,
        wxString::Format("%s bank files (*.%s)|*.%s", Texts::KindName(m_bank.GetKind()), ext, ext),
        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return wxEmptyString;
    wxFileName chosen(dialog.GetPath());
    // The extension is appended and does not replace another, so "live.old" keeps its ".old" in
    // front of it. The comparison is case-sensitive.
    if (chosen.GetExt() != ext)
        chosen.SetFullName(chosen.GetFullName() + "." + ext);
    return chosen.GetFullPath();
}

void CFrmBankEditor::OnSave(wxCommandEvent& /*event*/)
{
    Save();
}

void CFrmBankEditor::OnSaveAs(wxCommandEvent& /*event*/)
{
    SaveAs();
}

void CFrmBankEditor::OnSendBank(wxCommandEvent& /*event*/)
{
    if (m_pHost == nullptr || !m_pHost->BankEditor_CanSend())
        return;
    // The host is given a path and not the bank, so what counts is the file on disk. Edits not yet
    // saved would be missing from it, hence the save first; declining it or failing to save ends
    // the send.
    if (m_bank.IsModified() || m_bank.GetPath().empty())
    {
        if (!Confirm(Texts::SaveBeforeSend()) || !Save())
            return;
    }
    m_pHost->BankEditor_SendBank(m_bank.GetKind(), m_bank.GetPath());
}

void CFrmBankEditor::OnSendSelected(wxCommandEvent& /*event*/)
{
    if (m_pHost == nullptr || !m_pHost->BankEditor_CanSend())
        return;
    // The selected programs alone, each in its own slot.
    Bank::CBankEdit selection(m_bank.GetKind());
    wxString refused;
    // Empty slots in the selection are left out. A program keeps its slot number in the temporary
    // bank: with 4 and 9 selected, just 4 and 9 are filled, and the edited bank itself is not
    // changed.
    for (const unsigned int slot : GetSelectedSlots())
        if (m_bank.GetSlot(slot))
            selection.Place(slot, m_bank.GetKind(), {*m_bank.GetSlot(slot)}, refused);
    if (selection.OccupiedSlots().empty())
        return;
    m_pHost->BankEditor_SendSelected(selection);
}

void CFrmBankEditor::OnGetSelected(wxCommandEvent& /*event*/)
{
    const std::vector<unsigned int> slots = GetSelectedSlots();
    if (m_pHost != nullptr && m_pHost->BankEditor_CanSend() && !slots.empty())
        m_pHost->BankEditor_GetSelected(*this, slots);
}

bool CFrmBankEditor::PutFetched(const std::vector<Bank::SProgram>& programs)
{
    wxString refused;
    // Unlike a paste this has no target slot: PlaceEach gets only the kind and the programs, so
    // the place of each has to come from the program itself.
    const bool changed = m_bank.PlaceEach(m_bank.GetKind(), programs, refused);
    if (!refused.empty())
        Tell(refused);
    if (changed)
        ShowBank();
    return changed;
}

void CFrmBankEditor::OnClose(wxCloseEvent& event)
{
    // A close that cannot be vetoed skips the question, since no answer could stop it. Answering
    // yes but then cancelling or failing the save keeps the window open, so the changes are not
    // lost.
    if (m_bank.IsModified() && event.CanVeto())
    {
        const int answer = AskSaveChanges();
        if (answer == wxID_CANCEL || (answer == wxID_YES && !Save()))
        {
            event.Veto();
            return;
        }
    }
    // Handling the close event replaces the default destruction of the frame, so it has to be
    // destroyed here.
    Destroy();
}

// ---- Boxes ----------------------------------------------------------------------------------

int CFrmBankEditor::AskSaveChanges()
{
    wxMessageDialog box(this, Texts::SaveChangesTo(DisplayName()), Texts::EditorCaption(),
                        wxYES_NO | wxCANCEL | wxICON_QUESTION);
    box.SetYesNoLabels("&Save", "&Don't Save");
    const int answer = box.ShowModal();
    // Any other result counts as cancel, so OnClose keeps the editor open unless the user decided
    // clearly.
    return answer == wxID_YES || answer == wxID_NO ? answer : wxID_CANCEL;
}

bool CFrmBankEditor::Confirm(const wxString& message)
{
    wxMessageDialog box(this, message, Texts::EditorCaption(), wxYES_NO | wxICON_QUESTION);
    return box.ShowModal() == wxID_YES;
}

void CFrmBankEditor::Tell(const wxString& message)
{
    wxMessageDialog box(this, message, Texts::EditorCaption(), wxOK | wxICON_ERROR);
    box.ShowModal();
}
