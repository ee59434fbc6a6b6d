#include "SlotHistory.h"

#include <algorithm>

#include <wx/dir.h>
#include <wx/filename.h>

#include <Oskel/FileSystem/FileSystem.h>

#include "SafetyCopy.h"

namespace History
{
namespace
{
// The program of the slot in the file (a bank archive, or a program file of that slot); false
// when the file cannot be read or the slot is empty there.
bool ProgramIn(Bank::EKind kind, const wxString& path, unsigned int slot, Bank::SProgram& program)
{
    if (wxFileName(path).GetExt() == Bank::GetProgramExt(kind))
    {
        program = Bank::ReadProgramFile(kind, path);
        return program.strProblem.empty() && program.nEntry == slot;
    }
    const Bank::SArchive archive = Bank::ReadArchive(path);
    if (!Bank::CheckForSend(archive, kind).empty())
        return false;
    for (const Bank::SProgram& held : archive.programs)
        if (held.nEntry == slot)
        {
            program = held;
            return true;
        }
    return false;
}

// The bank archives of the bank below dir, up to levels folders down.
void FindBackups(Bank::EKind kind, unsigned int bank, const wxString& dir, int levels,
                 std::vector<wxString>& found)
{
    wxDir folder(dir);
    if (!folder.IsOpened())
        return;
    wxString name;
    for (bool more = folder.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS); more;
         more = folder.GetNext(&name))
    {
        const wxString path = wxFileName(dir, name).GetFullPath();
        unsigned int named = 0;
        if (wxDirExists(path))
        {
            if (levels > 0)
                FindBackups(kind, bank, path, levels - 1, found);
        }
        else if (wxFileName(path).GetExt() == Bank::GetArchiveExt(kind) &&
                 Bank::BankNamedBy(Product::SModel(), kind, path, named) && named == bank)
            found.push_back(path);
    }
}
} // namespace

std::vector<SEntry> SlotHistory(Bank::EKind kind, unsigned int bank, unsigned int slot,
                                const Bank::SProgram* current, const wxString& safetyDir,
                                const wxString& backupDir)
{
    std::vector<SEntry> entries;
    if (!safetyDir.empty())
        for (const Safety::SCopy& copy : Safety::List(safetyDir))
            if (copy.eKind == kind && copy.nBank == bank &&
                (copy.nSlot < 0 || copy.nSlot == static_cast<int>(slot)))
            {
                SEntry entry;
                entry.when = copy.when;
                entry.strPath = copy.strPath;
                entry.bSafetyCopy = true;
                if (ProgramIn(kind, copy.strPath, slot, entry.program))
                    entries.push_back(std::move(entry));
            }
    if (!backupDir.empty() && wxDirExists(backupDir))
    {
        std::vector<wxString> backups;
        FindBackups(kind, bank, backupDir, 2, backups);
        for (const wxString& path : backups)
        {
            SEntry entry;
            entry.when = Oskel::FileSystem::Fix_GetModificationTime(path);
            entry.strPath = path;
            if (entry.when.IsValid() && ProgramIn(kind, path, slot, entry.program))
                entries.push_back(std::move(entry));
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SEntry& a, const SEntry& b) { return a.when < b.when; });

    // Only the times the slot held something else: a copy of what the one before held, or of
    // the current program, says nothing new.
    std::vector<SEntry> history;
    const Bank::SProgram* before = nullptr;
    for (SEntry& entry : entries)
    {
        const bool same = before != nullptr && Bank::SameProgram(kind, *before, entry.program);
        const bool isCurrent =
            current != nullptr && Bank::SameProgram(kind, *current, entry.program);
        before = &entry.program;
        if (!same && !isCurrent)
            history.push_back(entry);
    }
    return history;
}
} // namespace History
