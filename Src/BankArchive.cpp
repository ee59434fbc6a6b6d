/*
 * Reads a bank archive into memory, judges whether it can be sent, and compares a sent bank with
 * one fetched back. ReadArchive unpacks the file, settles the kind from the extensions, and passes
 * each program through ReadProgram to CheckProgram, with one CDestCheck shared by the whole
 * archive. Problems are gathered as text in the SArchive; CheckForSend then turns that into a yes
 * or no for the wanted kind. The small functions at the top supply names, counts and extensions
 * for a kind, and ParseBank turns a user's text into a bank index.
 */
#include "BankArchive.h"

#include <algorithm>
#include <map>

#include <wx/filename.h>

#include <Oskel/FileStream/BINFileStream.h>
#include <Oskel/Zip/Archive.h>

#include "Product.h"
#include "Protocol/ProgDump.h"
#include "Queue/Entries.h"

namespace Bank
{
namespace FS = Oskel::FileStream;

namespace
{
// Reading an archive reports no progress.
class CNoProgress : public Oskel::Zip::IZip
{
    int OnProgress(double) override { return 0; }
} s_quiet;
} // namespace

// Kits go to the Product functions ending in _Perf and the other kind to those in _Patch, here and
// in the helpers below.
wxString GetEntityName(EKind kind)
{
    return kind == eKit ? Product::GetEntityName_Perf() : Product::GetEntityName_Patch();
}

wxString GetProgramExt(EKind kind)
{
    return kind == eKit ? "kxrk" : "kxrd";
}

wxString GetArchiveExt(EKind kind)
{
    return kind == eKit ? "kxr_kitbank" : "kxr_drumbank";
}

unsigned int GetBankCnt(EKind kind)
{
    return kind == eKit ? Product::GetBankCnt_Perf() : Product::GetBankCnt_Patch();
}

unsigned int GetEntryCnt(EKind kind)
{
    return kind == eKit ? Product::GetEntryCnt_Perf() : Product::GetEntryCnt_Patch();
}

wxString GetBankName(EKind kind, unsigned int bank)
{
    return kind == eKit ? Product::GetBankName_Perf(int(bank))
                        : Product::GetBankName_Patch(int(bank));
}

wxString GetBankLabel(EKind kind, unsigned int bank)
{
    return GetEntityName(kind) + " Bank " + GetBankName(kind, bank);
}

wxString GetBackupFileName(EKind kind, unsigned int bank)
{
    return GetBankLabel(kind, bank) + "." + GetArchiveExt(kind);
}

// Accepts a bank's name or its number counted from 1, with or without "Bank " in front, and gives
// an index counted from 0: "Bank 2" gives 1 if there are at least two banks and none needs a name
// lookup. On failure bank is left as it was and error is set; on success error is untouched.
bool ParseBank(EKind kind, const wxString& text, unsigned int& bank, wxString& error)
{
    const unsigned int count = GetBankCnt(kind);
    wxString name = text;
    name.Trim(true).Trim(false);
    if (name.Lower().StartsWith("bank "))
        name = name.Mid(5).Trim(false);

    unsigned long number = 0;
    // A signed text such as "+2" is not taken as a number but compared with the bank names. A
    // plain number out of range goes straight to the error and is not tried as a name.
    if (name.ToULong(&number) && !name.empty() && name[0] != '+' && name[0] != '-')
    {
        if (number >= 1 && number <= count)
        {
            bank = static_cast<unsigned int>(number - 1);
            return true;
        }
    }
    else
    {
        for (unsigned int i = 0; i < count; ++i)
            if (name.CmpNoCase(GetBankName(kind, i)) == 0)
            {
                bank = i;
                return true;
            }
    }
    error = wxString::Format("No %s bank \"%s\": the instrument has %s banks %s to %s (or 1 to %u)",
                             GetEntityName(kind).Lower(), text, GetEntityName(kind).Lower(),
                             GetBankName(kind, 0), GetBankName(kind, count - 1), count);
    return false;
}

wxString TooLargeText(const wxString& name, unsigned long long size)
{
    return wxString::Format("There was a problem with the bank archive:\n\nProgram %s is too "
                            "large (%llu bytes, max is %u)",
                            name, size, Protocol::ProgDump::CProgDump::s_kMaxFileSize);
}

// Checks in a fixed order: opening with verification, reading the bytes if data is given, size,
// then destination. The first failure ends the check. Only a program that opened and fits reaches
// check.AddDest, so one rejected earlier leaves no trace in the check shared with the programs
// after it.
SProgramCheck CheckProgram(const FS::CInputSource& source, CDestCheck& check,
                           std::vector<unsigned char>* data)
{
    SProgramCheck result;
    FS::CMetaData meta;
    FS::CBINFileInputStream in(source, meta, FS::eVerify);
    if (!in.IsOk())
    {
        result.eProblem = SProgramCheck::eUnreadable;
        result.strReason = FS::GetErrorString(in.GetLastError());
        return result;
    }
    // Set before the later checks, so that ReadProgram can tell a failed opening from a failure
    // afterwards.
    result.bOpened = true;
    result.nSize = static_cast<unsigned long long>(in.GetSize());
    result.nEntry = meta.GetEntry();
    result.nVersion = meta.GetVersion();
    if (data != nullptr)
    {
        // The bytes are read before the size is judged, so a program that is too large still comes
        // back with its data.
        data->resize(static_cast<size_t>(result.nSize));
        if (result.nSize > 0)
            in.Read(data->data(), static_cast<unsigned long>(result.nSize));
        // A short read counts as unreadable, even though the opening succeeded.
        if (in.LastRead() != result.nSize)
        {
            result.eProblem = SProgramCheck::eUnreadable;
            result.strReason = FS::GetErrorString(FS::eStreamReadError);
            return result;
        }
    }
    // A program of exactly the maximum size still passes.
    if (result.nSize > Protocol::ProgDump::CProgDump::s_kMaxFileSize)
    {
        result.eProblem = SProgramCheck::eTooLarge;
        return result;
    }
    if (!check.AddDest(result.nEntry))
    {
        result.eProblem = SProgramCheck::eDestination;
        result.strReason = check.GetErrorString();
    }
    return result;
}

namespace
{
// Reads one unpacked program into program (entry, version, bytes) and checks it as a Send
// does; the problem, or "" when the program can be sent. A program that fails its checksum
// is read once more unchecked, so that what it claims to hold can still be shown.
wxString ReadProgram(const FS::CInputSource& file, SProgram& program, CDestCheck& check)
{
    const SProgramCheck checked = CheckProgram(file, check, &program.data);
    program.nEntry = checked.nEntry;
    program.nVersion = checked.nVersion;
    switch (checked.eProblem)
    {
    case SProgramCheck::eNone:
        return wxEmptyString;
    case SProgramCheck::eTooLarge:
        return TooLargeText(program.strName, checked.nSize);
    case SProgramCheck::eDestination:
        return "There was a problem with the bank archive:\n\n" + checked.strReason + " (" +
               program.strName + ")";
    case SProgramCheck::eUnreadable:
        break;
    }
    const wxString problem = "Unable to open file " + program.strName + ": " + checked.strReason;
    // Once the verified opening has succeeded, entry and version are already filled in; the second
    // reading is for files that failed at the opening.
    if (checked.bOpened)
        return problem;
    program.bChecksumOk = false;
    // Stays in place if the unchecked opening fails too, so such a program claims no slot.
    program.nEntry = kNoEntry;
    FS::CMetaData claimed;
    FS::CBINFileInputStream unchecked(file, claimed, FS::eNoVerify);
    if (unchecked.IsOk())
    {
        program.nEntry = claimed.GetEntry();
        program.nVersion = claimed.GetVersion();
        // A negative size becomes an empty buffer instead of a huge one.
        program.data.resize(static_cast<size_t>(std::max(0LL, unchecked.GetSize())));
        if (!program.data.empty())
        {
            unchecked.Read(program.data.data(), static_cast<unsigned long>(program.data.size()));
            // Keeps just the bytes that arrived, so a cut-off file shows no zeros as filler.
            program.data.resize(unchecked.LastRead());
        }
    }
    return problem;
}
} // namespace

// Failures up to the file count return at once, with strError set and no programs. From then on a
// bad program does not stop the reading: every program is listed with its own problem, and bOk is
// true only if none had one.
SArchive ReadArchive(const wxString& path)
{
    SArchive archive;
    if (!wxFileName::FileExists(path))
    {
        archive.strError = "Bank archive not found: " + path;
        return archive;
    }
    // Unpacked in memory, with the limits and checks of the unpacking before a Send.
    Oskel::Zip::CArchive zip(path, s_quiet);
    // The limits have to be in place before UnZip runs.
    zip.SetLimits(Queue::CFolderUnzip::s_kMaxEntrySize, Queue::CFolderUnzip::s_kMaxTotalSize);
    std::vector<Oskel::Zip::CArchive::SEntry> entries;
    if (zip.UnZip(entries) != Oskel::Zip::CArchive::s_kDone)
    {
        // The window's text for an archive it cannot unpack, with the step's reason.
        archive.strError = "Bank archive seems corrupt (" + zip.GetErrorString() + ")";
        return archive;
    }
    // As a Send lists an unpacked folder: the files whose names hold a dot, in name order.
    std::vector<const Oskel::Zip::CArchive::SEntry*> files;
    // Only the last part of the name is looked at, so "a.b/readme" is left out. The pointers lead
    // into entries, which must not change from here on.
    for (const auto& entry : entries)
        if (wxFileName(entry.strName).GetFullName().Contains("."))
            files.push_back(&entry);
    std::sort(files.begin(), files.end(),
              [](const auto* a, const auto* b) { return a->strName < b->strName; });
    if (files.empty())
    {
        archive.strError = "Bank archive seems corrupt (no programs in it)";
        return archive;
    }

    std::map<wxString, int> kinds; // program-file extension -> count
    for (const auto* file : files)
        ++kinds[wxFileName(file->strName).GetExt().Lower()];
    // A single key in the map means that all files share one extension. "A.KXRK" and "b.kxrk"
    // count as the same; an added "readme.txt" makes two keys and leaves the kind unknown.
    for (EKind kind : {eKit, eDrum})
        if (kinds.size() == 1 && kinds.begin()->first == GetProgramExt(kind))
        {
            archive.bKnownKind = true;
            archive.eKind = kind;
        }
    if (!archive.bKnownKind)
    {
        archive.strError = "Bank archive holds no kit or drum programs of one kind (*.kxrk or "
                           "*.kxrd)";
        return archive;
    }
    archive.nEntryCnt = GetEntryCnt(archive.eKind);
    if (files.size() > archive.nEntryCnt)
    {
        archive.strError = wxString::Format("Bank archive contains too many files (%d, max is %d)",
                                            int(files.size()), int(archive.nEntryCnt));
        return archive;
    }

    // One check for all programs, so that each destination is judged together with those added
    // before it.
    CDestCheck check(archive.nEntryCnt);
    for (const auto* file : files)
    {
        SProgram program;
        program.strName = file->strName;
        program.strProblem = ReadProgram(
            FS::CInputSource(file->strName, file->data.data(), file->data.size()), program, check);
        // The first problem in name order speaks for the archive; later ones stay with their
        // programs.
        if (!program.strProblem.empty() && archive.strError.empty())
            archive.strError = program.strProblem;
        archive.programs.push_back(std::move(program));
    }
    // From name order to slot order. Programs that claim the same entry may end up in either
    // order, as std::sort is not stable.
    std::sort(archive.programs.begin(), archive.programs.end(),
              [](const SProgram& a, const SProgram& b) { return a.nEntry < b.nEntry; });
    archive.bOk = archive.strError.empty();
    return archive;
}

// Returns "" when the archive can be sent as kind. The archive's own error goes first, because
// eKind means something only after the reading got far enough to set it.
wxString CheckForSend(const SArchive& archive, EKind kind)
{
    if (!archive.bOk)
        return archive.strError;
    if (archive.eKind != kind)
        return wxString::Format("Bank archive holds %s programs (*.%s), not %s programs (*.%s)",
                                GetEntityName(archive.eKind).Lower(), GetProgramExt(archive.eKind),
                                GetEntityName(kind).Lower(), GetProgramExt(kind));
    return wxEmptyString;
}

wxString GetSlotName(EKind kind, unsigned int entry)
{
    // Padded to three digits: entry 7 ends in "007".
    return wxString::Format("%s %03u", GetEntityName(kind), entry);
}

std::vector<unsigned char> GetSentBytes(EKind kind, const std::vector<unsigned char>& data)
{
    const auto size = static_cast<unsigned int>(data.size());
    // For a kit the result must not exceed size, since the copy runs from the start of data up to
    // that point.
    const unsigned int sent = kind == eKit ? Product::GetSendSize_Perf(size) : size;
    return std::vector<unsigned char>(data.begin(), data.begin() + sent);
}

// Goes through the sent programs and reports at most one difference for each, in their order.
// Slots filled only in got are not reported. An empty result means that every sent program was
// matched.
std::vector<SDifference> CompareBanks(EKind kind, const SArchive& sent, const SArchive& got)
{
    // Points into got; if two programs claim one entry, the later one in the list is used.
    std::map<unsigned int, const SProgram*> fetched;
    for (const SProgram& program : got.programs)
        fetched[program.nEntry] = &program;

    std::vector<SDifference> differences;
    const auto differ = [&](unsigned int entry, const wxString& text) {
        differences.push_back({entry, text});
    };
    for (const SProgram& program : sent.programs)
    {
        const wxString what = GetSlotName(kind, program.nEntry) + " (" + program.strName + ")";
        const auto it = fetched.find(program.nEntry);
        if (it == fetched.end())
        {
            differ(program.nEntry, what + ": the bank holds no program there");
            continue;
        }
        const SProgram& back = *it->second;
        const std::vector<unsigned char> expected = GetSentBytes(kind, program.data);
        // The size is compared first, because std::equal reads as many bytes from back as expected
        // holds.
        const bool sameStart = back.data.size() >= expected.size() &&
                               std::equal(expected.begin(), expected.end(), back.data.begin());
        // One extra byte at the end is accepted: 100 bytes sent match 100 or 101 in the bank, but
        // 102 count as different.
        if (!sameStart || back.data.size() > expected.size() + 1)
            differ(program.nEntry, wxString::Format("%s: the bank's program differs (%zu bytes "
                                                    "sent, %zu bytes in the bank)",
                                                    what, expected.size(), back.data.size()));
        else if (back.nVersion != program.nVersion)
            differ(program.nEntry, wxString::Format("%s: version %u sent, version %u in the bank",
                                                    what, program.nVersion, back.nVersion));
    }
    return differences;
}
} // namespace Bank
