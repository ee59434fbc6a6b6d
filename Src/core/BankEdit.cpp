#include "BankEdit.h"

#include <algorithm>

#include <wx/ffile.h>
#include <wx/filename.h>

#include <Oskel/FileStream/BINFileStream.h>
#include <Oskel/FileSystem/FileType.h>
#include <Oskel/Zip/Archive.h>

#include "Product.h"
#include "Queue/Entries.h"
#include "Texts.h"
#include "UniqueDir.h"

namespace Bank
{
namespace FS = Oskel::FileStream;

namespace
{
// Undo steps kept; a bank is 50 programs of under 1 KiB, so a step is small.
const size_t kMaxUndo = 200;

bool KindOfExtension(const wxString& ext, EKind& kind)
{
    for (const EKind candidate : {eKit, eDrum})
        if (ext == GetProgramExt(candidate))
        {
            kind = candidate;
            return true;
        }
    return false;
}
} // namespace

bool SEditProgram::operator==(const SEditProgram& other) const
{
    return eKind == other.eKind && nBank == other.nBank && nVersion == other.nVersion &&
           nCategory == other.nCategory && data == other.data && strProblem == other.strProblem;
}

bool ReadProgramFile(const wxString& path, SEditProgram& program, wxString& error)
{
    if (!KindOfExtension(wxFileName(path).GetExt(), program.eKind))
    {
        error = Texts::NotAProgramFile(path);
        return false;
    }
    wxFFile file(path, "rb");
    const wxFileOffset length = file.IsOpened() ? file.Length() : -1;
    // Anything much larger than one program is no program file.
    if (length < 0 || length > static_cast<wxFileOffset>(kMaxEntryBytes))
    {
        error = Texts::UnusableProgramFile(path, length < 0 ? "cannot be read" : "too large");
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) != bytes.size())
    {
        error = Texts::UnusableProgramFile(path, "cannot be read");
        return false;
    }
    FS::SBINHeader header;
    const FS::EResult result = FS::ReadBIN(bytes.data(), bytes.size(), true, header);
    if (result != FS::eSuccess)
    {
        error = Texts::UnusableProgramFile(path, FS::GetErrorString(result));
        return false;
    }
    if (wxString(header.m_fileType, sizeof header.m_fileType) != GetProgramExt(program.eKind))
    {
        error = Texts::UnusableProgramFile(path, "its header names another kind of program");
        return false;
    }
    program.nBank = header.m_nBank;
    program.nVersion = header.m_nVersion;
    program.nCategory = header.m_nCategory;
    program.data.assign(bytes.begin() + header.HeaderSize(), bytes.end() - header.FooterSize());
    program.strProblem.clear();
    if (program.data.size() > Product::kMaxProgramSize)
    {
        error = Texts::UnusableProgramFile(path, "larger than one program");
        return false;
    }
    return true;
}

CBankEdit::CBankEdit(EKind kind) : m_eKind(kind), m_slots(GetEntryCnt(kind)), m_saved(m_slots) {}

bool CBankEdit::Load(const wxString& path, wxString& error, wxString& warning)
{
    const SArchive archive = ReadArchive(path);
    if (!archive.bKnownKind)
    {
        error = archive.strError;
        return false;
    }
    m_eKind = archive.eKind;
    m_slots.assign(GetEntryCnt(m_eKind), Slot());
    wxString leftOut;
    for (const SProgram& read : archive.programs)
    {
        // A slot taken twice keeps its first program; the second is left out like one
        // without a slot.
        if (read.nEntry >= m_slots.size() || m_slots[read.nEntry])
        {
            leftOut += (leftOut.empty() ? "" : ", ") + read.strName;
            continue;
        }
        SEditProgram program;
        program.eKind = m_eKind;
        program.nBank = read.nBank;
        program.nVersion = read.nVersion;
        program.nCategory = read.nCategory;
        program.data = read.data;
        program.strProblem = read.bChecksumOk ? wxString() : read.strProblem;
        m_slots[read.nEntry] = std::move(program);
    }
    warning = leftOut.empty() ? wxString() : Texts::LeftOutUnreadable(leftOut);
    m_saved = m_slots;
    m_undo.clear();
    m_redo.clear();
    m_strPath = path;
    return true;
}

void CBankEdit::Remember()
{
    m_undo.push_back(m_slots);
    if (m_undo.size() > kMaxUndo)
        m_undo.erase(m_undo.begin());
    m_redo.clear();
}

bool CBankEdit::Move(unsigned int from, unsigned int to)
{
    wxString refused;
    return Move(std::vector<unsigned int>{from}, to, refused);
}

bool CBankEdit::Move(const std::vector<unsigned int>& from, unsigned int to, wxString& refused)
{
    refused.clear();
    std::vector<unsigned int> sources = from;
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    const auto count = static_cast<unsigned int>(m_slots.size());
    if (sources.empty() || sources.back() >= count || to >= count)
        return false;
    if (sources.size() > count - to)
    {
        refused =
            Texts::DoesNotFit(m_eKind, to, count - to, static_cast<unsigned int>(sources.size()));
        return false;
    }
    std::vector<Slot> slots = m_slots;
    std::vector<bool> target(count, false);
    for (size_t i = 0; i < sources.size(); ++i)
        target[to + i] = true;
    std::vector<bool> source(count, false);
    for (const unsigned int slot : sources)
        source[slot] = true;
    // Slots left behind, in order, take what the moved programs displace, in order.
    std::vector<unsigned int> vacated;
    for (const unsigned int slot : sources)
        if (!target[slot])
            vacated.push_back(slot);
    size_t next = 0;
    for (unsigned int slot = to; slot < to + sources.size(); ++slot)
        if (!source[slot])
            slots[vacated[next++]] = m_slots[slot];
    for (; next < vacated.size(); ++next)
        slots[vacated[next]].reset();
    for (size_t i = 0; i < sources.size(); ++i)
        slots[to + i] = m_slots[sources[i]];
    if (slots == m_slots)
        return false;
    Remember();
    m_slots = std::move(slots);
    return true;
}

bool CBankEdit::Place(unsigned int first, const std::vector<SEditProgram>& programs,
                      wxString& refused)
{
    refused.clear();
    for (const SEditProgram& program : programs)
        if (program.eKind != m_eKind)
        {
            refused = Texts::KindsNeverMix(program.eKind, m_eKind);
            return false;
        }
    if (programs.empty() || first >= m_slots.size())
        return false;
    const auto room = static_cast<unsigned int>(m_slots.size()) - first;
    if (programs.size() > room)
    {
        refused =
            Texts::DoesNotFit(m_eKind, first, room, static_cast<unsigned int>(programs.size()));
        return false;
    }
    bool changes = false;
    for (size_t i = 0; i < programs.size(); ++i)
        changes = changes || m_slots[first + i] != programs[i];
    if (!changes)
        return false;
    Remember();
    for (size_t i = 0; i < programs.size(); ++i)
        m_slots[first + i] = programs[i];
    return true;
}

bool CBankEdit::Clear(const std::vector<unsigned int>& slots)
{
    bool changes = false;
    for (const unsigned int slot : slots)
    {
        if (slot >= m_slots.size())
            return false;
        changes = changes || m_slots[slot].has_value();
    }
    if (!changes)
        return false;
    Remember();
    for (const unsigned int slot : slots)
        m_slots[slot].reset();
    return true;
}

bool CBankEdit::Undo()
{
    if (m_undo.empty())
        return false;
    m_redo.push_back(std::move(m_slots));
    m_slots = std::move(m_undo.back());
    m_undo.pop_back();
    return true;
}

bool CBankEdit::Redo()
{
    if (m_redo.empty())
        return false;
    m_undo.push_back(std::move(m_slots));
    m_slots = std::move(m_redo.back());
    m_redo.pop_back();
    return true;
}

std::vector<SEditProgram> CBankEdit::Programs(const std::vector<unsigned int>& slots) const
{
    std::vector<SEditProgram> programs;
    for (const unsigned int slot : slots)
        if (slot < m_slots.size() && m_slots[slot])
            programs.push_back(*m_slots[slot]);
    return programs;
}

std::vector<unsigned int> CBankEdit::OccupiedSlots() const
{
    std::vector<unsigned int> slots;
    for (unsigned int slot = 0; slot < m_slots.size(); ++slot)
        if (m_slots[slot])
            slots.push_back(slot);
    return slots;
}

bool CBankEdit::Save(const wxString& path, bool replace, wxString& error)
{
    const std::vector<unsigned int> occupied = OccupiedSlots();
    if (occupied.empty())
    {
        error = Texts::NothingToSave();
        return false;
    }
    for (const unsigned int slot : occupied)
        if (!m_slots[slot]->strProblem.empty())
        {
            error = Texts::DamagedInBank(m_eKind, slot, m_slots[slot]->strProblem);
            return false;
        }
    const CUniqueDir dir;
    if (!dir.IsOk())
    {
        error = Texts::FileWriteError();
        return false;
    }
    // Each program written as a Get writes it, its header naming the slot it now stands in.
    wxArrayString files;
    for (const unsigned int slot : occupied)
    {
        const SEditProgram& program = *m_slots[slot];
        const wxString file =
            dir.GetPath(Texts::SlotName(m_eKind, slot) + "." + GetProgramExt(m_eKind));
        FS::CMetaData meta;
        meta.SetBank(program.nBank);
        meta.SetEntry(slot);
        meta.SetVersion(program.nVersion);
        meta.SetCategory(program.nCategory);
        meta.SetFileType(Oskel::FileSystem::CFileType(GetProgramExt(m_eKind)));
        FS::CBINFileOutputStream out(file, meta, FS::CBINFileOutputStream::eVersion0);
        if (out.IsOk())
            out.Write(program.data.data(), static_cast<unsigned long>(program.data.size()));
        const bool written = out.IsOk() && out.LastWrite() == program.data.size();
        if (!out.Close() || !written)
        {
            error = Texts::FileWriteError();
            return false;
        }
        files.Add(file);
    }
    Oskel::Zip::CArchive archive(path, Queue::s_dummyProgress);
    archive.SetLimits(Queue::CFolderUnzip::s_kMaxEntrySize, Queue::CFolderUnzip::s_kMaxTotalSize);
    if (archive.Zip(files, dir.GetDir(),
                    replace ? Oskel::Zip::EReplace::eAllowed : Oskel::Zip::EReplace::eRefused) !=
        Oskel::Zip::CArchive::s_kDone)
    {
        error = Texts::UnableToCreateArchive() + ": " + archive.GetErrorString();
        return false;
    }
    m_saved = m_slots;
    m_strPath = path;
    return true;
}

} // namespace Bank
