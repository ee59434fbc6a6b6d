// Safety copies: the bank a Send is about to overwrite, fetched first into a bank archive of its
// own (or, for a Send of one program, that slot's program into a program file), so that the
// Send can be undone. One folder holds the copies of every bank, each named by
// its bank and the local time it was made ("Kit Bank B 2026-12-15 21-04-33.kxr_kitbank"); the
// newest copies of each bank are kept. Core layer: toolkit base only.
#pragma once

#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "BankArchive.h"

namespace Safety
{
// Copies kept of each bank.
constexpr unsigned int s_kKeep = 20;

// "safety" in the user's data folder of the program: $XDG_DATA_HOME/kettro-manager/safety on
// Linux, with ~/.local/share when XDG_DATA_HOME is not set or not an absolute path;
// %APPDATA%\Kettro Manager\safety on Windows, ~/Library/Application Support/Kettro Manager/
// safety on macOS. Not created here.
wxString GetDefaultDir();

// One copy in the folder.
struct SCopy
{
    wxString strPath; // full path
    Bank::EKind eKind = Bank::eKit;
    unsigned int nBank = 0;
    // The slot of a copy of one program (a program file); -1 for a bank archive, which holds
    // the whole bank or the slots a Send of chosen programs wrote.
    int nSlot = -1;
    wxDateTime when; // local time the copy was made, to the second
};

// "Kit Bank B 2026-12-15 21-04-33.kxr_kitbank".
wxString GetFileName(Bank::EKind kind, unsigned int bank, const wxDateTime& when);
// "Kit Bank B 012 2026-12-15 21-04-33.kxrk": the copy of one slot's program.
wxString GetProgramFileName(Bank::EKind kind, unsigned int bank, unsigned int slot,
                            const wxDateTime& when);
// The copy a file name describes; false for any other name (also a bank outside the
// instrument's bank count).
bool ParseFileName(const wxString& name, SCopy& copy);

// Every copy in dir, oldest first; empty when dir does not exist.
std::vector<SCopy> List(const wxString& dir);
// The newest copy in dir, of any bank; false when there is none.
bool FindNewest(const wxString& dir, SCopy& copy);
// Removes all but the newest keep copies of the bank from dir, its copies of single slots
// counted among them. Files that are no copy of this bank are left alone.
void Prune(const wxString& dir, Bank::EKind kind, unsigned int bank, unsigned int keep = s_kKeep);
} // namespace Safety
