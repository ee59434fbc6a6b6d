// The look inside a bank file: its kind, the slots it leaves empty and one row per program
// file (slot, version, size, checksum), the damaged ones marked. GUI thread only.
#pragma once

#include "BankArchive.h"
#include "SlotHistory.h"

#include <wx/dialog.h>

#include <memory>
#include <vector>

class IBankEditorHost;
class wxDataViewItem;
class wxDataViewListCtrl;
class wxMenu;

class CDialogBankView : public wxDialog
{
public:
    // One row of the table, as shown.
    struct SRow
    {
        wxString strSlot;     // "012"; "?" when the file's destination cannot be read
        wxString strVersion;  // the program data's version
        wxString strSize;     // bytes of program data
        wxString strChecksum; // "OK" or "damaged"
        wxString strProblem;  // why the program cannot be sent; "" when it can
    };

    // `archive` is the file at `path` as Bank::ReadArchive read it. The Send button is offered
    // when `canSend` (the window could start a Send now) and the archive can be sent; Get
    // Selected when `canSend` too. host gives a slot's history (the model, the backup folder);
    // parent and host, if any, are not owned.
    CDialogBankView(wxWindow* parent, const wxString& path, const Bank::SArchive& archive,
                    bool canSend, const IBankEditorHost* host = nullptr);

    // What ShowModal returns besides wxID_OK (Send To Drum) and wxID_EDIT (Edit...). The bank
    // editor carries out the last three, on this file.
    static constexpr int s_kSendSelected = wxID_HIGHEST + 1;
    static constexpr int s_kGetSelected = wxID_HIGHEST + 2;
    static constexpr int s_kCompareWith = wxID_HIGHEST + 3; // with GetComparePath
    static constexpr int s_kRestore = wxID_HIGHEST + 4;     // a program of GetRestore
    // The slots of the selected rows, in order (rows whose slot cannot be read left out).
    std::vector<unsigned int> GetSelectedSlots() const;

    // Compare With chose the bank file at path: the view ends with s_kCompareWith.
    void ChooseCompare(const wxString& path);
    const wxString& GetComparePath() const { return m_strComparePath; }
    // The context menu of a slot: its history, whose dates each end the view with s_kRestore.
    std::unique_ptr<wxMenu> SlotMenu(unsigned int slot);
    // The slot and its earlier program chosen from the history; false when none was.
    bool GetRestore(unsigned int& slot, History::SEntry& entry) const;

    // The table's rows for the archive's programs, in slot order.
    static std::vector<SRow> S_Rows(const Bank::SArchive& archive);
    // The line above the table: the archive's kind and program count, e.g. "Kit bank
    // archive: 47 programs".
    static wxString S_Summary(const Bank::SArchive& archive);
    // The slots of the bank that the archive holds no program for, e.g. "Empty slots: 012,
    // 020" or "No empty slots"; "" when the kind is unknown.
    static wxString S_EmptySlots(const Bank::SArchive& archive);

private:
    // Ends the view with answer, when it is shown modally.
    void Finish(int answer);
    // The slot of a table row; false when it cannot be read.
    bool SlotOf(const wxDataViewItem& item, unsigned int& slot) const;

    wxString m_strPath;
    Bank::SArchive m_archive;
    const IBankEditorHost* m_pHost; // not owned; may be null
    wxDataViewListCtrl* m_pList = nullptr;
    std::vector<unsigned int> m_slots; // the slot of each row (Bank::kNoEntry when unknown)
    wxString m_strComparePath;
    unsigned int m_nRestoreSlot = Bank::kNoEntry;
    History::SEntry m_restore;
};
