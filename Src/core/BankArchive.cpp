/*
 * Reads, checks, compares and writes banks of programs, and turns user text into bank and slot
 * numbers. ReadArchive and ReadProgramFile fill SProgram records that hold both the program's data
 * and the bytes of its file. The comparisons work on the data, cut to what is sent, while
 * MoveProgram and WriteArchive work on the file bytes, so a program must have been read without a
 * problem before it is moved or written. Failures come back as text, in the result or in an output
 * parameter.
 */
#include "BankArchive.h"

#include <wx/file.h>
#include <wx/filename.h>

#include <algorithm>
#include <map>

#include <Oskel/FileStream/BINFileStream.h>
#include <Oskel/FileStream/BINHeader.h>
#include <Oskel/FileSystem/FileSystem.h>
#include <Oskel/Platform/Files.h>
#include <Oskel/Zip/Archive.h>

#include "Product.h"
#include "Protocol/ProgDump.h"
#include "Queue/Entries.h"
#include "Texts.h"
#include "UniqueDir.h"

namespace Bank
{
namespace FS = Oskel::FileStream;

wxString GetProgramExt(EKind kind)
{
    return ProgramExtension(kind);
}

wxString GetArchiveExt(EKind kind)
{
    return kind == eKit ? "kxr_kitbank" : "kxr_drumbank";
}

unsigned int GetBankCnt(const Product::SModel& model, EKind kind)
{
    return kind == eKit ? model.GetBankCnt_Perf() : model.GetBankCnt_Patch();
}

unsigned int GetEntryCnt(EKind kind)
{
    return EntryCount(kind);
}

std::vector<unsigned int> AllSlots(EKind kind)
{
    std::vector<unsigned int> slots(GetEntryCnt(kind));
    for (unsigned int i = 0; i < slots.size(); ++i)
        slots[i] = i;
    return slots;
}

wxString GetBackupFileName(EKind kind, unsigned int bank)
{
    return Texts::BankLabel(kind, bank) + "." + GetArchiveExt(kind);
}

// Looks for a bank's label in the file name, without folder, extension or regard to case.
// Candidates run from the last bank down and the first whole-word match wins; bank is left alone
// when there is none.
bool BankNamedBy(const Product::SModel& model, EKind kind, const wxString& path, unsigned int& bank)
{
    const wxString name = wxFileName(path).GetName().Lower();
    // Each label as a whole word: "Drum Bank U1" is no match inside "Drum Bank U12".
    for (unsigned int candidate = GetBankCnt(model, kind); candidate-- > 0;)
    {
        const wxString label = Texts::BankLabel(kind, candidate).Lower();
        // Searching goes on one character after a rejected hit, because the same label may still
        // stand as a whole word later in the name.
        for (size_t at = name.find(label); at != wxString::npos; at = name.find(label, at + 1))
        {
            const size_t end = at + label.length();
            // The start and end of the name count as word boundaries, and testing them first keeps
            // both index accesses in range.
            if ((at == 0 || !wxIsalnum(name[at - 1])) &&
                (end == name.length() || !wxIsalnum(name[end])))
            {
                bank = candidate;
                return true;
            }
        }
    }
    return false;
}

// Takes a number counted from 1 or a bank name in any case, either with "bank " in front. bank is
// set only on success and error only on failure.
bool ParseBank(const Product::SModel& model, EKind kind, const wxString& text, unsigned int& bank,
               wxString& error)
{
    const unsigned int count = GetBankCnt(model, kind);
    wxString name = text;
    name.Trim(true).Trim(false);
    if (name.Lower().StartsWith("bank "))
        name = name.Mid(5).Trim(false);

    unsigned long number = 0;
    // ToULong accepts a sign and can wrap a negative number into a large one, so signed text is
    // tried as a name instead. A plain number out of range goes straight to the error.
    if (name.ToULong(&number) && !name.empty() && name[0] != '+' && name[0] != '-')
    {
        // Users count from 1 and the code from 0: "3" gives bank 2, and "0" is refused.
        if (number >= 1 && number <= count)
        {
            bank = static_cast<unsigned int>(number - 1);
            return true;
        }
    }
    else
    {
        for (unsigned int i = 0; i < count; ++i)
            if (name.CmpNoCase(Texts::BankName(kind, i)) == 0)
            {
                bank = i;
                return true;
            }
    }
    error = Texts::NoSuchBank(kind, text, count);
    return false;
}

// Opens one program with verification and stops at the first problem. With data null the contents
// are not copied out, but size, entry and version are still filled in once the stream has opened.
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
    result.bOpened = true;
    result.nSize = static_cast<unsigned long long>(in.GetSize());
    result.nEntry = meta.GetEntry();
    result.nVersion = meta.GetVersion();
    if (data != nullptr)
    {
        data->resize(static_cast<size_t>(result.nSize));
        if (result.nSize > 0)
            in.Read(data->data(), static_cast<unsigned long>(result.nSize));
        // A short read makes the program unreadable, so data without a problem is complete.
        if (in.LastRead() != result.nSize)
        {
            result.eProblem = SProgramCheck::eUnreadable;
            result.strReason = FS::GetErrorString(FS::eStreamReadError);
            return result;
        }
    }
    if (result.nSize > Product::kMaxProgramSize)
    {
        result.eProblem = SProgramCheck::eTooLarge;
        return result;
    }
    // Comes last, so that a program already refused for another reason does not claim its
    // destination in the check, which the caller may share between programs.
    if (!check.AddDest(result.nEntry))
    {
        result.eProblem = SProgramCheck::eDestination;
        result.strReason = check.GetErrorString();
    }
    return result;
}

namespace
{
// Text of the archive in the toolkit's string: UTF-8, or byte for byte when it is not.
wxString Wide(const std::string& text)
{
    // FromUTF8 returns an empty string for invalid input, so an empty result from non-empty text
    // is what selects the fallback.
    const wxString wide = wxString::FromUTF8(text.c_str(), text.size());
    return wide.empty() && !text.empty() ? wxString(text.c_str(), wxConvISO8859_1) : wide;
}
} // namespace

// Lets ReadArchiveFile do the reading and converts its result to the toolkit's strings. Problems
// of single programs stay with those programs, in strProblem and bChecksumOk.
SArchive ReadArchive(const wxString& path)
{
    SArchiveFile read =
        ReadArchiveFile(Oskel::Platform::Utf8FromPath(Oskel::FileSystem::ToPath(path)));
    SArchive archive;
    archive.bOk = read.bOk;
    archive.strError = read.bFound ? Wide(read.error) : Texts::ArchiveNotFound(path);
    archive.bKnownKind = read.bKnownKind;
    archive.eKind = read.eKind;
    archive.nEntryCnt = read.nEntryCnt;
    for (SProgramFile& file : read.programs)
    {
        SProgram program;
        program.strName = Wide(file.name);
        program.nEntry = file.nEntry;
        program.nVersion = file.nVersion;
        // Moved, not copied: read is local and its buffers are not needed again.
        program.data = std::move(file.data);
        program.file = std::move(file.file);
        program.strProblem = Wide(file.problem);
        program.bChecksumOk = file.bChecksumOk;
        archive.programs.push_back(std::move(program));
    }
    return archive;
}

// An empty result means the archive can be sent as this kind. The archive's own error goes first,
// so that a failed read is not reported as the wrong kind.
wxString CheckForSend(const SArchive& archive, EKind kind)
{
    if (!archive.bOk)
        return archive.strError;
    if (archive.eKind != kind)
        return Texts::HoldsOtherKind(archive.eKind, kind);
    return wxEmptyString;
}

// The leading part of the data that goes out: for a kit as many bytes as GetSendSize_Perf gives,
// otherwise all of them. The comparisons use it so that bytes which are not sent cannot count as a
// difference.
std::vector<unsigned char> GetSentBytes(EKind kind, const std::vector<unsigned char>& data)
{
    const auto size = static_cast<unsigned int>(data.size());
    const unsigned int sent = kind == eKit ? Product::GetSendSize_Perf(size) : size;
    return std::vector<unsigned char>(data.begin(), data.begin() + sent);
}

// Checks that what was sent is found again in what was fetched. It works in one direction: a
// program only in got is not reported. Each sent program adds at most one difference.
std::vector<SDifference> CompareBanks(EKind kind, const SArchive& sent, const SArchive& got)
{
    std::map<unsigned int, const SProgram*> fetched;
    // The map points into got.programs, and the last program wins if two share an entry.
    for (const SProgram& program : got.programs)
        fetched[program.nEntry] = &program;

    std::vector<SDifference> differences;
    const auto differ = [&](unsigned int entry, const wxString& text) {
        differences.push_back({entry, text});
    };
    for (const SProgram& program : sent.programs)
    {
        const wxString what = Texts::SlotName(kind, program.nEntry) + " (" + program.strName + ")";
        const auto it = fetched.find(program.nEntry);
        if (it == fetched.end())
        {
            differ(program.nEntry, Texts::NoProgramThere(what));
            continue;
        }
        const SProgram& back = *it->second;
        const std::vector<unsigned char> expected = GetSentBytes(kind, program.data);
        // The size is tested first because std::equal reads as many bytes from back.data as
        // expected holds.
        const bool sameStart = back.data.size() >= expected.size() &&
                               std::equal(expected.begin(), expected.end(), back.data.begin());
        // One extra byte at the end is accepted: with 100 bytes expected, 100 or 101 pass and 102
        // is a difference.
        if (!sameStart || back.data.size() > expected.size() + 1)
            differ(program.nEntry, Texts::ProgramDiffers(what, expected.size(), back.data.size()));
        else if (back.nVersion != program.nVersion)
            differ(program.nEntry, Texts::VersionDiffers(what, program.nVersion, back.nVersion));
    }
    return differences;
}

wxString GetProgramFileName(EKind kind, unsigned int slot)
{
    return Texts::SlotName(kind, slot) + "." + GetProgramExt(kind);
}

// Slots are typed as they are stored, from 0, unlike the bank numbers in ParseBank. With 128 slots
// "127" would pass and "128" would not. slot is set only on success.
bool ParseSlot(EKind kind, const wxString& text, unsigned int& slot, wxString& error)
{
    unsigned long number = 0;
    const unsigned int count = GetEntryCnt(kind);
    // The digits test keeps out the signs and blanks that ToULong would accept.
    if (!text.empty() && text.find_first_not_of("0123456789") == wxString::npos &&
        text.ToULong(&number) && number < count)
    {
        slot = static_cast<unsigned int>(number);
        return true;
    }
    error = Texts::NoSuchSlot(kind, text, count);
    return false;
}

// Same version and same sent bytes; name, entry and file bytes play no part, so a program can be
// compared across slots.
bool SameProgram(EKind kind, const SProgram& a, const SProgram& b)
{
    return a.nVersion == b.nVersion && GetSentBytes(kind, a.data) == GetSentBytes(kind, b.data);
}

// Gives a program a new destination by rewriting its file bytes in place, so program.file must be
// filled. A negative bank keeps the one in the header. The data and version stay as they are.
bool MoveProgram(EKind kind, SProgram& program, unsigned int entry, wxString& why, int bank)
{
    FS::SBINHeader header;
    FS::EResult result = FS::ReadBIN(program.file.data(), program.file.size(), false, header);
    if (result != FS::eSuccess)
    {
        why = Texts::UnableToOpenFile(program.strName, FS::GetResultText(result));
        return false;
    }
    // The header is read first because its own bank field is what a negative bank falls back on.
    const auto bankField =
        bank < 0 ? header.m_nBank
                 : static_cast<std::uint16_t>(Protocol::ProgDump::CProgDump::TranslateBank(
                       static_cast<unsigned int>(bank)));
    result = FS::RetargetBIN(program.file.data(), program.file.size(), bankField,
                             static_cast<std::uint16_t>(entry));
    if (result != FS::eSuccess)
    {
        why = Texts::UnableToOpenFile(program.strName, FS::GetResultText(result));
        return false;
    }
    // Changed only after the file bytes were, so on failure entry and name still describe the old
    // destination.
    program.nEntry = entry;
    program.strName = GetProgramFileName(kind, entry);
    return true;
}

// Reads a single program file. The record is returned in every case, and the caller must look at
// strProblem: the file bytes are read only if it is still empty after the checks.
SProgram ReadProgramFile(EKind kind, const wxString& path)
{
    SProgram program;
    program.strName = wxFileName(path).GetFullName();
    program.nEntry = kNoEntry;
    if (!wxFileName::FileExists(path))
    {
        program.strProblem = Texts::ProgramFileNotFound(path);
        program.bChecksumOk = false;
        return program;
    }
    // A new check for each call, so only this file's own entry is judged, not its clash with other
    // files.
    CDestCheck check(GetEntryCnt(kind));
    const SProgramCheck read = CheckProgram(FS::CInputSource(path), check, &program.data);
    program.bChecksumOk = read.bOpened;
    program.nVersion = read.nVersion;
    // Without an opened stream there is no entry to trust, and kNoEntry stays.
    if (read.bOpened)
        program.nEntry = read.nEntry;
    // Only one problem is reported; the extension is looked at last, once the contents have
    // passed.
    if (read.eProblem == SProgramCheck::eUnreadable)
        program.strProblem = Texts::UnableToOpenFile(program.strName, read.strReason);
    else if (read.eProblem == SProgramCheck::eTooLarge)
        program.strProblem = Texts::TooLarge(program.strName, read.nSize);
    else if (read.eProblem == SProgramCheck::eDestination)
        program.strProblem = Texts::ArchiveProblem(read.strReason);
    else if (wxFileName(path).GetExt().Lower() != GetProgramExt(kind))
        program.strProblem = program.strName + " is " + Texts::NotAProgram(kind);
    // CheckProgram delivered the program's data only. This second read takes the file as it is on
    // disk, header included, which MoveProgram and WriteArchive need.
    if (program.strProblem.empty())
    {
        wxFile in(path);
        program.file.resize(static_cast<size_t>(in.Length()));
        if (!in.IsOpened() || in.Read(program.file.data(), program.file.size()) !=
                                  static_cast<ssize_t>(program.file.size()))
            program.strProblem =
                Texts::UnableToOpenFile(program.strName, FS::GetErrorString(FS::eStreamReadError));
    }
    return program;
}

// Writes each program's file bytes into a working folder under its name and then zips that
// folder's files to path. Nothing is zipped unless all of them were written; why is set on
// failure.
bool WriteArchive(const wxString& path, const std::vector<SProgram>& programs, bool replace,
                  wxString& why)
{
    const CUniqueDir folder;
    if (!folder.IsOk())
    {
        why = Texts::NoWorkingFolder();
        return false;
    }
    wxArrayString files;
    for (const SProgram& program : programs)
    {
        const wxString file = folder.GetPath(program.strName);
        // Two programs with the same name would end up in one file, so the second one stops the
        // whole archive.
        if (wxFileName::Exists(file))
        {
            why = Texts::ArchiveProblem(program.strName);
            return false;
        }
        wxFile out;
        // Create refuses an existing file and gives access to the owner only. A failed Close
        // counts as a write error too.
        if (!out.Create(file, false, wxS_IRUSR | wxS_IWUSR) ||
            out.Write(program.file.data(), program.file.size()) != program.file.size() ||
            !out.Close())
        {
            why = Texts::FileWriteError();
            return false;
        }
        files.Add(file);
    }
    // Sorted by name, so the order handed to Zip does not depend on the order of programs.
    files.Sort();
    Oskel::Zip::CArchive archive(path, Queue::s_dummyProgress);
    archive.SetLimits(kMaxEntryBytes, kMaxArchiveBytes);
    if (archive.Zip(files, folder.GetDir(),
                    replace ? Oskel::Zip::EReplace::eAllowed : Oskel::Zip::EReplace::eRefused) !=
        Oskel::Zip::CArchive::s_kDone)
    {
        why = archive.GetErrorString();
        return false;
    }
    return true;
}

// Compares slot by slot in both directions, so the result is in ascending slot order. Slots that
// are empty on both sides or hold the same program are left out, and entries beyond the slot count
// are not looked at.
std::vector<SSlotDifference> CompareArchives(EKind kind, const SArchive& a, const SArchive& b)
{
    std::map<unsigned int, const SProgram*> inA;
    std::map<unsigned int, const SProgram*> inB;
    for (const SProgram& program : a.programs)
        inA[program.nEntry] = &program;
    for (const SProgram& program : b.programs)
        inB[program.nEntry] = &program;
    std::vector<SSlotDifference> differences;
    for (unsigned int slot = 0; slot < GetEntryCnt(kind); ++slot)
    {
        const auto itA = inA.find(slot);
        const auto itB = inB.find(slot);
        const bool hasA = itA != inA.end();
        const bool hasB = itB != inB.end();
        // SameProgram runs only when both sides hold the slot, since either iterator may otherwise
        // be end().
        if (hasA && hasB && !SameProgram(kind, *itA->second, *itB->second))
            differences.push_back({slot, ESlotState::eChanged});
        else if (hasA && !hasB)
            differences.push_back({slot, ESlotState::eOnlyA});
        else if (!hasA && hasB)
            differences.push_back({slot, ESlotState::eOnlyB});
    }
    return differences;
}

// Slots without a program, in ascending order: if 0 and 2 are held out of four, the result is 1
// and 3. Duplicates do no harm, as they set the same flag.
std::vector<unsigned int> MissingSlots(const SArchive& archive, EKind kind)
{
    std::vector<bool> held(GetEntryCnt(kind), false);
    for (const SProgram& program : archive.programs)
        if (program.nEntry < held.size())
            held[program.nEntry] = true;
    std::vector<unsigned int> missing;
    for (unsigned int entry = 0; entry < held.size(); ++entry)
        if (!held[entry])
            missing.push_back(entry);
    return missing;
}
} // namespace Bank
