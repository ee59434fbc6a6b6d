// The history of one slot, from what the program already keeps: the safety copies made before
// Sends and the bank archives of a backup folder. Core layer: toolkit base only; reads files,
// never writes.
#pragma once

#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "BankArchive.h"

namespace History
{
// One earlier program of the slot.
struct SEntry
{
    wxDateTime when;  // when the copy was made: from a safety copy's name, else the file's time
    wxString strPath; // the file to read it from: a bank archive, or a program file
    bool bSafetyCopy = false; // from the safety folder (else from the backup folder)
    Bank::SProgram program;   // the program as the file holds it (its header names the slot)
};

// The times at which the slot (from 0) of the bank held a program other than current (null:
// any program), oldest first. Read from the safety copies in safetyDir (bank archives and
// program files of that bank, Safety::List) and from the bank archives of that bank below
// backupDir, up to two folder levels down, named as a backup names them
// ("Kit Bank C.kxr_kitbank", Bank::BankNamedBy); either folder may be "" or missing. A copy
// that holds the same program as the entry before it is left out, and so are copies whose
// slot is empty and files that cannot be read.
std::vector<SEntry> SlotHistory(Bank::EKind kind, unsigned int bank, unsigned int slot,
                                const Bank::SProgram* current, const wxString& safetyDir,
                                const wxString& backupDir);
} // namespace History
