/*
 * Holds a bank as a vector of optional programs in which the index, not a program's own nEntry,
 * says where it stands. The multi-slot edits build a changed copy, compare it with the current
 * slots, and only then push the old state to undo and swap the copy in, so a refused edit leaves
 * bank and history untouched. Whole slot vectors serve as undo steps and as the last saved state.
 * Program headers and names are left alone during editing and are brought in line with the slots
 * when saving.
 */
#include "BankEdit.h"

#include <algorithm>

#include <wx/filename.h>

#include "Texts.h"

namespace Bank
{

namespace
{
// Undo steps kept; a bank is 50 programs of under 1 KiB, so a step is small.
const size_t kMaxUndo = 200;

} // namespace

bool KindOfProgramFile(const wxString& path, EKind& kind)
{
    // Lower-cased so that "KIT.KXRK" counts too; kind is written only on a match.
    const wxString ext = wxFileName(path).GetExt().Lower();
    for (const EKind candidate : {eKit, eDrum})
        if (ext == GetProgramExt(candidate))
        {
            kind = candidate;
            return true;
        }
    return false;
}

// Compares whole file bytes only; differences in nEntry, strName or strProblem don't count as a
// change.
bool CBankEdit::Same(const std::vector<Slot>& a, const std::vector<Slot>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].has_value() != b[i].has_value() || (a[i] && a[i]->file != b[i]->file))
            return false;
    return true;
}

// m_saved copies m_slots, which works because m_slots is declared before it in the class.
CBankEdit::CBankEdit(EKind kind) : m_eKind(kind), m_slots(GetEntryCnt(kind)), m_saved(m_slots) {}

bool CBankEdit::Load(const wxString& path, wxString& error, wxString& warning)
{
    const SArchive archive = ReadArchive(path);
    // Tests bKnownKind rather than bOk, so an archive with some damaged programs still opens.
    // Returning here, before any member is assigned, keeps the current bank on failure.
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
        SProgram program = read;
        // Only a damaged container keeps a program from being saved here; the destination
        // problems of the archive are what the editor mends.
        if (read.bChecksumOk)
            program.strProblem.clear();
        m_slots[read.nEntry] = std::move(program);
    }
    warning = leftOut.empty() ? wxString() : Texts::LeftOutUnreadable(leftOut);
    // Taken after the programs are filled in, so a freshly loaded bank counts as unmodified even
    // when some were left out.
    m_saved = m_slots;
    m_undo.clear();
    m_redo.clear();
    m_strPath = path;
    return true;
}

// Must run before m_slots changes, since it stores the current slots. Beyond the limit the oldest
// step is dropped, and a new edit ends the redo chain.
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
    // One program fits at any valid slot, so refused would stay empty and is dropped.
    return Move(std::vector<unsigned int>{from}, to, refused);
}

bool CBankEdit::Move(const std::vector<unsigned int>& from, unsigned int to, wxString& refused)
{
    refused.clear();
    std::vector<unsigned int> sources = from;
    std::sort(sources.begin(), sources.end());
    // A slot named twice would otherwise be placed twice. Sorting also makes back() the highest
    // slot, so one test covers the range of all sources.
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    const auto count = static_cast<unsigned int>(m_slots.size());
    if (sources.empty() || sources.back() >= count || to >= count)
        return false;
    // Written as a subtraction because to is below count here, so it cannot wrap.
    if (sources.size() > count - to)
    {
        refused =
            Texts::DoesNotFit(m_eKind, to, count - to, static_cast<unsigned int>(sources.size()));
        return false;
    }
    // Contents are read from m_slots and written to this copy, so overlapping ranges don't
    // overwrite each other. Example: from {2, 3} to 3 targets slots 3 and 4; slot 2 is vacated and
    // takes the old slot 4, then slot 3 gets the old 2 and slot 4 the old 3.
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
    // As many targets lie outside the sources as sources lie outside the targets, so next stays
    // within vacated. An empty target slot passes its emptiness on.
    size_t next = 0;
    for (unsigned int slot = to; slot < to + sources.size(); ++slot)
        if (!source[slot])
            slots[vacated[next++]] = m_slots[slot];
    for (; next < vacated.size(); ++next)
        slots[vacated[next]].reset();
    for (size_t i = 0; i < sources.size(); ++i)
        slots[to + i] = m_slots[sources[i]];
    // Catches a move onto the same slots and a swap of identical programs, which should not cost
    // an undo step.
    if (Same(slots, m_slots))
        return false;
    Remember();
    m_slots = std::move(slots);
    return true;
}

bool CBankEdit::Place(unsigned int first, EKind kind, const std::vector<SProgram>& programs,
                      wxString& refused)
{
    refused.clear();
    if (kind != m_eKind && !programs.empty())
    {
        refused = Texts::KindsNeverMix(kind, m_eKind);
        return false;
    }
    if (programs.empty() || first >= m_slots.size())
        return false;
    // first is below the slot count here, so this is at least 1.
    const auto room = static_cast<unsigned int>(m_slots.size()) - first;
    if (programs.size() > room)
    {
        refused =
            Texts::DoesNotFit(m_eKind, first, room, static_cast<unsigned int>(programs.size()));
        return false;
    }
    std::vector<Slot> slots = m_slots;
    // The copies keep the nEntry they came with; the index they are stored at is what counts from
    // here on.
    for (size_t i = 0; i < programs.size(); ++i)
        slots[first + i] = programs[i];
    if (Same(slots, m_slots))
        return false;
    Remember();
    m_slots = std::move(slots);
    return true;
}

bool CBankEdit::PlaceEach(EKind kind, const std::vector<SProgram>& programs, wxString& refused)
{
    refused.clear();
    if (kind != m_eKind && !programs.empty())
    {
        refused = Texts::KindsNeverMix(kind, m_eKind);
        return false;
    }
    std::vector<Slot> slots = m_slots;
    // If two programs name the same slot, the later one wins, unlike in Load. One entry outside
    // the bank drops the whole call, as only the copy has been written; refused then stays empty.
    for (const SProgram& program : programs)
    {
        if (program.nEntry >= slots.size())
            return false;
        slots[program.nEntry] = program;
    }
    if (Same(slots, m_slots))
        return false;
    Remember();
    m_slots = std::move(slots);
    return true;
}

bool CBankEdit::Clear(const std::vector<unsigned int>& slots)
{
    // All slots are checked before the first is emptied, so a bad number cannot leave the bank
    // half cleared.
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

// m_saved is not touched, so undoing back to the saved state makes the bank unmodified again, and
// undoing past a save makes it modified.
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
    // Pushed directly, because Remember would clear the redo steps still to come.
    m_undo.push_back(std::move(m_slots));
    m_slots = std::move(m_redo.back());
    m_redo.pop_back();
    return true;
}

std::vector<SProgram> CBankEdit::Programs(const std::vector<unsigned int>& slots) const
{
    std::vector<SProgram> programs;
    // The result follows the order of the list passed in; slots outside the bank are skipped.
    for (const unsigned int slot : slots)
        if (slot < m_slots.size() && m_slots[slot])
            programs.push_back(*m_slots[slot]);
    return programs;
}

SArchive CBankEdit::ToArchive() const
{
    SArchive archive;
    archive.bOk = true;
    archive.bKnownKind = true;
    archive.eKind = m_eKind;
    archive.nEntryCnt = GetSlotCnt();
    for (const unsigned int slot : OccupiedSlots())
    {
        archive.programs.push_back(*m_slots[slot]);
        // Only nEntry is adjusted; strName and the file bytes still show where the program came
        // from.
        archive.programs.back().nEntry = slot;
    }
    return archive;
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
    // Damage is looked for across the whole bank before anything is rewritten or written to disk.
    for (const unsigned int slot : occupied)
        if (!m_slots[slot]->strProblem.empty())
        {
            error = Texts::DamagedInBank(m_eKind, slot, m_slots[slot]->strProblem);
            return false;
        }
    // Each program under the name and header of the slot it now stands in.
    std::vector<SProgram> programs;
    for (const unsigned int slot : occupied)
    {
        // Works on a copy, so a failure here or in WriteArchive leaves the bank as it was.
        SProgram program = *m_slots[slot];
        if (!MoveProgram(m_eKind, program, slot, error))
            return false;
        programs.push_back(std::move(program));
    }
    if (!WriteArchive(path, programs, replace, error))
        return false;
    // The undo history is kept, so edits made before the save can still be undone.
    m_saved = m_slots;
    m_strPath = path;
    return true;
}

} // namespace Bank
