// The look inside a bank file: its kind, the slots it leaves empty and one row per program
// file (slot, version, size, checksum), the damaged ones marked. GUI thread only.
#pragma once

#include "BankArchive.h"

#include <wx/dialog.h>

#include <vector>

class wxDataViewListCtrl;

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
    // when `canSend` (the window could start a Send now) and the archive can be sent. parent
    // is not owned.
    CDialogBankView(wxWindow* parent, const wxString& path, const Bank::SArchive& archive,
                    bool canSend);

    // What ShowModal returns for Send Selected (wxID_OK: Send To Drum, wxID_EDIT: Edit...).
    static constexpr int s_kSendSelected = wxID_HIGHEST + 1;
    // The slots of the selected rows, in order (rows whose slot cannot be read left out).
    std::vector<unsigned int> GetSelectedSlots() const;

    // The table's rows for the archive's programs, in slot order.
    static std::vector<SRow> S_Rows(const Bank::SArchive& archive);
    // The line above the table: the archive's kind and program count, e.g. "Kit bank
    // archive: 47 programs".
    static wxString S_Summary(const Bank::SArchive& archive);
    // The slots of the bank that the archive holds no program for, e.g. "Empty slots: 012,
    // 020" or "No empty slots"; "" when the kind is unknown.
    static wxString S_EmptySlots(const Bank::SArchive& archive);

private:
    wxDataViewListCtrl* m_pList = nullptr;
    std::vector<unsigned int> m_slots; // the slot of each row (Bank::kNoEntry when unknown)
};
