// The bank editor: a window of its own over one bank (Bank::CBankEdit), a table of its slots.
// Programs move by drag and drop between slots and between editors and come in as program files
// dropped on a slot; cut, copy, paste and delete work on the selected slots, with undo and
// redo; Save and Save As write a new archive. Sending goes through the main window (the Send
// dialog, its checks, safety copy and verify). Every question is asked here, before anything
// is written. GUI thread only.
#pragma once

#include "BankEdit.h"
#include "Product.h"
#include "SlotHistory.h"

#include <wx/frame.h>

#include <functional>
#include <vector>

class CFrmBankEditor;
class wxDataViewEvent;
class wxDataViewItem;
class wxDataViewListCtrl;
class wxMenu;
class wxStaticText;

// What the editor asks of the main window.
class IBankEditorHost
{
public:
    virtual ~IBankEditorHost() = default;
    IBankEditorHost(const IBankEditorHost&) = delete;
    IBankEditorHost& operator=(const IBankEditorHost&) = delete;

    // True while a Send can start (connected, no transfer running).
    virtual bool BankEditor_CanSend() const = 0;
    // Send Bank: the Send dialog of the kind with the saved archive at path chosen.
    virtual void BankEditor_SendBank(Bank::EKind kind, const wxString& path) = 0;
    // Send Selected: the programs of selection alone, each into its slot of the bank the Send
    // dialog chooses; the other slots are not written.
    virtual void BankEditor_SendSelected(Bank::CBankEdit& selection) = 0;
    // Get Selected: the programs of slots of a bank the user chooses, fetched from the
    // instrument into editor (PutFetched) once they came; nothing else changes.
    virtual void BankEditor_GetSelected(CFrmBankEditor& editor,
                                        const std::vector<unsigned int>& slots) = 0;
    // Compare With Drum: the editor's bank as it is now against a bank of the instrument the
    // user chooses; the differences come back through ShowDrumDifferences.
    virtual void BankEditor_CompareWithDrum(CFrmBankEditor& editor) = 0;
    // The connected instrument's model (its banks), or the model's default while there is none.
    virtual Product::SModel BankEditor_Model() const = 0;
    // The backup folder chosen last; "" when none was.
    virtual wxString BankEditor_BackupDir() const = 0;

protected:
    IBankEditorHost() = default;
};

class CFrmBankEditor : public wxFrame
{
public:
    // An editor of a new, empty bank of kind. host, if any, is not owned and must outlive the
    // editor (the main window closes its editors before it goes).
    CFrmBankEditor(wxWindow* parent, IBankEditorHost* host, Bank::EKind kind);
    ~CFrmBankEditor() override;

    // Loads the archive at path in place of what the editor holds; false after telling why.
    bool Open(const wxString& path);

    const Bank::CBankEdit& GetBank() const { return m_bank; }
    wxDataViewListCtrl* GetList() const { return m_pList; }
    // The text of a cell of the table (row = slot).
    wxString GetCell(unsigned int slot, unsigned int column) const;
    // Selected slots in order; the selection as given (the rest deselected).
    std::vector<unsigned int> GetSelectedSlots() const;
    void SelectSlots(const std::vector<unsigned int>& slots);

    // What a drop on the table does. Programs of slots of source (this editor: a move; another
    // editor: a copy) go to target and the slots after it, files (program files) likewise.
    // False, after telling why when something was refused, when nothing changed.
    bool DropSlots(const CFrmBankEditor& source, const std::vector<unsigned int>& slots,
                   unsigned int target);
    bool DropFiles(const wxArrayString& files, unsigned int target);

    // Compare With: marks the slots in which this bank and other's differ, in both tables
    // (the Differs column), and keeps the marks up to date while either is edited.
    void CompareWith(CFrmBankEditor& other);
    // The differences from a bank of the instrument (label "Kit Bank A"), slot by slot (A this
    // bank, B the instrument's), marked until the next edit.
    void ShowDrumDifferences(const wxString& label,
                             const std::vector<Bank::SSlotDifference>& differences);
    // The slots marked as differing, in order.
    std::vector<unsigned int> GetDifferingSlots() const;
    // Compare With the bank file at path: it opens in an editor beside this one (returned; null
    // after telling why it could not be read) and the two are compared.
    CFrmBankEditor* CompareWithFile(const wxString& path);
    // A file dialog for a bank file of kind, opening in folder; "" when the user cancelled.
    static wxString S_AskBankFile(wxWindow* parent, Bank::EKind kind, const wxString& folder);

    // History of a slot: the earlier programs of the slot of the bank this file's name names
    // (safety copies and the backup folder chosen last), oldest first; empty when the name
    // names no bank. Restore puts one of them into the slot (one undo step).
    std::vector<History::SEntry> GetHistory(unsigned int slot) const;
    bool RestoreFromHistory(unsigned int slot, const History::SEntry& entry);
    // The same for the bank file at path whose slot holds current (null: empty), host (may be
    // null) giving the model and the backup folder.
    static std::vector<History::SEntry> S_History(const IBankEditorHost* host, Bank::EKind kind,
                                                  const wxString& path, unsigned int slot,
                                                  const Bank::SProgram* current);
    // Appends to menu the submenu of that history: its dates, or why there are none. Choosing
    // one calls restore with it.
    static void S_AppendHistory(wxMenu& menu, const IBankEditorHost* host, Bank::EKind kind,
                                const wxString& path, unsigned int slot,
                                const Bank::SProgram* current,
                                const std::function<void(const History::SEntry&)>& restore);

    // Programs fetched for Get Selected, each into its slot (one undo step).
    bool PutFetched(const std::vector<Bank::SProgram>& programs);

    // Writes the bank to path; false after telling why.
    bool SaveTo(const wxString& path);
    // The commands on or off by selection, clipboard, undo steps and whether a Send can start.
    void UpdateCommands();

    // Every editor that is open, oldest first.
    static const std::vector<CFrmBankEditor*>& S_Editors();
    // The editor a drag names by its id; null when it has gone.
    static CFrmBankEditor* S_Find(unsigned long id);
    unsigned long GetEditorId() const { return m_nId; }

    // The table's columns.
    enum EColumn
    {
        eColSlot,
        eColVersion,
        eColSize,
        eColChecksum,
        eColEmpty,
        eColDiffers,
        eColCount
    };

protected:
    // The file the bank is saved as (Save As, a file dialog); "" when the user cancelled.
    virtual wxString AskSavePath();
    // The bank file to compare with (a file dialog); "" when the user cancelled.
    virtual wxString AskComparePath();

private:
    // Message boxes of the editor. Unsaved changes before closing: wxID_YES (save them), wxID_NO
    // (drop them) or wxID_CANCEL; a yes/no question (true: yes); why something was refused.
    int AskSaveChanges();
    bool Confirm(const wxString& message);
    void Tell(const wxString& message);

    void BuildMenu();
    void BuildTable();
    // Shows the bank's slots, the title and the commands' state.
    void ShowBank();
    void UpdateTitle();
    // The file's name, or "New Kit Bank" for a bank never saved.
    wxString DisplayName() const;
    // The Differs column and the summary from the comparison with the other editor, if any.
    void UpdateMarks();
    // The bank the name of the file at path names; false when none.
    static bool S_BankOfFile(const IBankEditorHost* host, Bank::EKind kind, const wxString& path,
                             unsigned int& bank);
    // The slot of a table item; false for none.
    bool SlotOf(const wxDataViewItem& item, unsigned int& slot) const;
    // The slot a drop lands on.
    bool DropSlotOf(const wxDataViewEvent& event, unsigned int& slot) const;
    // The first selected slot (0 when none): where a paste lands.
    unsigned int FirstSelected() const;

    bool Save();
    bool SaveAs();

    void OnSave(wxCommandEvent& event);
    void OnSaveAs(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnCut(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnSendBank(wxCommandEvent& event);
    void OnSendSelected(wxCommandEvent& event);
    void OnGetSelected(wxCommandEvent& event);
    void OnCompareWith(wxCommandEvent& event);
    void OnCompareWithDrum(wxCommandEvent& event);
    void OnBeginDrag(wxDataViewEvent& event);
    void OnDropPossible(wxDataViewEvent& event);
    void OnDrop(wxDataViewEvent& event);
    void OnContextMenu(wxDataViewEvent& event);

    IBankEditorHost* m_pHost; // not owned; may be null
    Bank::CBankEdit m_bank;
    unsigned long m_nId;
    wxDataViewListCtrl* m_pList = nullptr; // belongs to the frame
    wxStaticText* m_pSummary = nullptr;    // "Kit bank: 47 programs, 3 empty slots"
    wxStaticText* m_pCompared = nullptr;   // "3 slots differ from ..."; "" when not comparing
    unsigned long m_nComparedWith = 0;     // the editor Compare With chose; 0 for none
    std::vector<unsigned int> m_differing; // slots that differ from it
    // Compare With Drum's differences and the bank's label; empty label when none are shown.
    std::vector<Bank::SSlotDifference> m_drumDifferences;
    wxString m_strDrumBank;
};
