// A bank archive being edited: its slots, each empty or holding one program, and the edits of
// the bank editor (programs moved, copied in, removed) with their undo and redo. Saving writes a
// new archive in which every program's header names the slot it now stands in. The window's
// editor is a view of this; it holds no program of its own. Core layer: toolkit base only.
#pragma once

#include <optional>
#include <vector>

#include <wx/string.h>

#include "BankArchive.h"

namespace Bank
{

// The kind a program file's extension gives (.kxrk, .kxrd); false for any other name.
bool KindOfProgramFile(const wxString& path, EKind& kind);

class CBankEdit
{
public:
    using Slot = std::optional<SProgram>;

    // A new bank of kind: every slot empty, nothing to save yet.
    explicit CBankEdit(EKind kind);

    // Replaces everything by the archive at path (undo history too). Damaged programs are kept,
    // marked; programs whose slot cannot be read are left out and named in warning. False with
    // error set when the archive holds no programs of one kind.
    bool Load(const wxString& path, wxString& error, wxString& warning);

    EKind GetKind() const { return m_eKind; }
    unsigned int GetSlotCnt() const { return static_cast<unsigned int>(m_slots.size()); }
    const Slot& GetSlot(unsigned int slot) const { return m_slots.at(slot); }
    // The file this bank was loaded from or last saved to; empty for a new bank.
    const wxString& GetPath() const { return m_strPath; }
    // Edited since loaded or saved.
    bool IsModified() const { return !Same(m_slots, m_saved); }

    // The edits. Each is one step of undo; one that would change nothing, or that names a slot
    // outside the bank, changes nothing and returns false. A program of the other kind is never
    // placed: those return false with refused set (Texts::KindsNeverMix).
    // Programs are kept with their file bytes (SProgram::file) and written so on saving.
    //
    // Moves the program in from to to; what to held goes to from (nothing is lost).
    bool Move(unsigned int from, unsigned int to);
    // Moves the programs of the slots from (in slot order) to consecutive slots from to on;
    // the programs they displace go to the slots left behind, in order (nothing is lost). All
    // of them or none (they must fit before the bank's end).
    bool Move(const std::vector<unsigned int>& from, unsigned int to, wxString& refused);
    // Puts programs of kind into consecutive slots from first, replacing what they held; all of
    // them or none (they must fit before the bank's end).
    bool Place(unsigned int first, EKind kind, const std::vector<SProgram>& programs,
               wxString& refused);
    // Puts programs of kind each into the slot its nEntry names, replacing what they held.
    bool PlaceEach(EKind kind, const std::vector<SProgram>& programs, wxString& refused);
    // Empties the slots.
    bool Clear(const std::vector<unsigned int>& slots);

    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    bool Undo();
    bool Redo();

    // Writes the bank as a new archive at path (atomically, replacing a file there only with
    // replace), one program file per occupied slot, named and headed by that slot (the bank
    // its header names stays). Refused
    // while a damaged program is in the bank, or when nothing is in it. On success path
    // becomes the bank's file and the bank counts as saved. False with error set otherwise.
    bool Save(const wxString& path, bool replace, wxString& error);

    // The programs in slots, in slot order, the empty ones left out.
    std::vector<SProgram> Programs(const std::vector<unsigned int>& slots) const;
    // Occupied slots, in order.
    std::vector<unsigned int> OccupiedSlots() const;
    // The bank as an archive read from disk would be: every program with nEntry its slot.
    SArchive ToArchive() const;

private:
    // Keeps the state before an edit for undo.
    void Remember();
    // The same programs in the same slots.
    static bool Same(const std::vector<Slot>& a, const std::vector<Slot>& b);

    EKind m_eKind;
    std::vector<Slot> m_slots;
    std::vector<Slot> m_saved; // the slots as last loaded or saved
    std::vector<std::vector<Slot>> m_undo;
    std::vector<std::vector<Slot>> m_redo;
    wxString m_strPath;
};

} // namespace Bank
