/*
 * Names, recognises, lists and prunes the safety copies in one folder. The file name is the only
 * record of a copy's kind, bank, slot and time: two functions compose it and ParseFileName takes
 * it apart, so a change to the labels, the extensions or the time format affects both directions
 * and the copies already on disk. List keeps only names that parse, and FindNewest and Prune
 * depend on its order.
 */
#include "SafetyCopy.h"

#include <algorithm>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <Oskel/FileSystem/FileSystem.h>
#include <Oskel/Platform/Folders.h>

#include "Texts.h"

namespace
{
// Sortable and free of characters some file systems refuse (no ':').
const char* const kTimeFormat = "%Y-%m-%d %H-%M-%S";
// Must match the output of kTimeFormat: 10 characters of date, a space and 8 of time.
const size_t kTimeLength = 19; // "2026-12-15 21-04-33"
} // namespace

namespace Safety
{
wxString GetDefaultDir()
{
    return Oskel::FileSystem::FromPath(
        Oskel::Platform::UserDataFolder("kettro-manager", "Kettro Manager") / "safety");
}

wxString GetFileName(Bank::EKind kind, unsigned int bank, const wxDateTime& when)
{
    return Texts::BankLabel(kind, bank) + " " + when.Format(kTimeFormat) + "." +
           Bank::GetArchiveExt(kind);
}

wxString GetProgramFileName(Bank::EKind kind, unsigned int bank, unsigned int slot,
                            const wxDateTime& when)
{
    // ParseFileName expects exactly three digits, so slot 12 is written as "012".
    return wxString::Format("%s %03u %s.%s", Texts::BankLabel(kind, bank), slot,
                            when.Format(kTimeFormat), Bank::GetProgramExt(kind));
}

bool ParseFileName(const wxString& name, SCopy& copy)
{
    for (Bank::EKind kind : {Bank::eKit, Bank::eDrum})
        for (const bool program : {false, true})
        {
            const wxString ext =
                "." + (program ? Bank::GetProgramExt(kind) : Bank::GetArchiveExt(kind));
            // The first extension that matches settles kind and form; any later mismatch returns
            // false without trying the others.
            if (!name.EndsWith(ext))
                continue;
            const wxString stem = name.Left(name.length() - ext.length());
            // The least that can pass is one label character, a space and the 19 characters of
            // time, 21 in all.
            if (stem.length() < kTimeLength + 2 || stem[stem.length() - kTimeLength - 1] != ' ')
                return false;
            wxString label = stem.Left(stem.length() - kTimeLength - 1);
            const wxString time = stem.Right(kTimeLength);
            unsigned long slot = 0;
            if (program)
            {
                // "Kit Bank B 012": the slot, three digits, after the bank's label.
                const wxString digits = label.Right(3);
                // The length test comes first, as it keeps the index in range. "Kit Bank B 012"
                // has 14 characters: index 10 is the space, the slot is 12 and "Kit Bank B"
                // remains.
                if (label.length() < 5 || label[label.length() - 4] != ' ' ||
                    digits.find_first_not_of("0123456789") != wxString::npos ||
                    !digits.ToULong(&slot) || slot >= Bank::GetEntryCnt(kind))
                    return false;
                label = label.Left(label.length() - 4);
            }
            for (unsigned int bank = 0; bank < Bank::GetBankCnt(Product::SModel(), kind); ++bank)
            {
                if (label != Texts::BankLabel(kind, bank))
                    continue;
                wxDateTime when;
                wxString::const_iterator end;
                if (!when.ParseFormat(time, kTimeFormat, &end) || end != time.end())
                    return false;
                // Written only once every part has been accepted, so copy is unchanged when the
                // result is false.
                copy.eKind = kind;
                copy.nBank = bank;
                copy.nSlot = program ? static_cast<int>(slot) : -1;
                copy.when = when;
                return true;
            }
            return false;
        }
    return false;
}

std::vector<SCopy> List(const wxString& dir)
{
    std::vector<SCopy> copies;
    if (!wxDirExists(dir))
        return copies;
    wxDir folder(dir);
    if (!folder.IsOpened())
        return copies;
    wxString name;
    for (bool more = folder.GetFirst(&name, wxEmptyString, wxDIR_FILES); more;
         more = folder.GetNext(&name))
    {
        SCopy copy;
        if (!ParseFileName(name, copy))
            continue;
        copy.strPath = wxFileName(dir, name).GetFullPath();
        copies.push_back(copy);
    }
    // Names carry whole seconds only, so copies of the same second are ordered by path to keep the
    // result stable.
    std::sort(copies.begin(), copies.end(),
              [](const SCopy& a, const SCopy& b)
              { return a.when != b.when ? a.when < b.when : a.strPath < b.strPath; });
    return copies;
}

bool FindNewest(const wxString& dir, SCopy& copy)
{
    const std::vector<SCopy> copies = List(dir);
    if (copies.empty())
        return false;
    copy = copies.back();
    return true;
}

void Prune(const wxString& dir, Bank::EKind kind, unsigned int bank, unsigned int keep)
{
    std::vector<SCopy> copies = List(dir);
    // remove_if keeps the order of the remaining copies, so the oldest still come first.
    copies.erase(std::remove_if(copies.begin(), copies.end(),
                                [&](const SCopy& copy)
                                { return copy.eKind != kind || copy.nBank != bank; }),
                 copies.end());
    // With 23 copies and keep 20, indexes 0 to 2 are removed. Adding keep to i, rather than
    // subtracting it from the size, avoids an unsigned wrap when there are fewer copies than keep.
    for (size_t i = 0; i + keep < copies.size(); ++i)
        wxRemoveFile(copies[i].strPath);
}
} // namespace Safety
