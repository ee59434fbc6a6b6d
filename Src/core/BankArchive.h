// Bank archives as both front ends see them: the kinds (kit, drum) with their file extensions,
// reading and checking an archive offline, and comparing two banks program by program. Core layer:
// toolkit base only.
#pragma once

#include <vector>

#include <wx/string.h>

#include "BankFile.h"
#include "Product.h"

class CDestCheck;
namespace Oskel::FileStream
{
class CInputSource;
}

namespace Bank
{

// Program-file extension ("kxrk" / "kxrd") and bank-archive extension ("kxr_kitbank" /
// "kxr_drumbank"), without the dot.
wxString GetProgramExt(EKind kind);
wxString GetArchiveExt(EKind kind);
// Banks and entries of the kind on the connected instrument (the product model).
unsigned int GetBankCnt(const Product::SModel& model, EKind kind);
unsigned int GetEntryCnt(EKind kind);
// Every slot of a bank of the kind, 0 to GetEntryCnt - 1.
std::vector<unsigned int> AllSlots(EKind kind);
// The archive's file name of a bank in a backup, e.g. "Kit Bank A.kxr_kitbank".
wxString GetBackupFileName(EKind kind, unsigned int bank);

// The bank a file's name names, as a backup or a safety copy names it ("Kit Bank C.kxr_kitbank",
// "my Kit Bank C take 2.kxr_kitbank"; case is ignored): true and bank (0-based) set when the
// name holds the label of one of the instrument's banks of the kind, a whole word.
bool BankNamedBy(const Product::SModel& model, EKind kind, const wxString& path,
                 unsigned int& bank);

// A bank given by a user: its name as the window shows it ("A", "U1"; "Bank A" too; case is
// ignored) or its number counted from 1. Checked against the instrument's bank count. True
// and bank (0-based) set, or false with error set.
bool ParseBank(const Product::SModel& model, EKind kind, const wxString& text, unsigned int& bank,
               wxString& error);

// One program of an archive, as read and verified.
struct SProgram
{
    wxString strName;                // file name inside the archive
    unsigned int nEntry = 0;         // destination entry in the bank, 0-based
    unsigned int nVersion = 0;       // version of the program data
    std::vector<unsigned char> data; // the program's bytes (the file's body)
    std::vector<unsigned char> file; // the whole program file (header, body, footer)
    // Why this program cannot be sent (a damaged container, a bad destination, too large);
    // empty when it can. A program whose header cannot be read has nEntry kNoEntry.
    wxString strProblem;
    // Whether the container's checksum matched (false also when it could not be read).
    bool bChecksumOk = true;
};

// An archive read offline. Programs are in entry order.
struct SArchive
{
    bool bOk = false;
    // Why the archive or one of its programs cannot be used; empty when bOk.
    wxString strError;
    // The kind its program files give, when they all agree; bKnownKind false otherwise.
    bool bKnownKind = false;
    EKind eKind = eKit;
    // The bank's entry count the destinations were checked against.
    unsigned int nEntryCnt = 0;
    // Every program file, the damaged ones too (with strProblem set).
    std::vector<SProgram> programs;
};

// One unpacked program file of an archive as a Send checks it before anything is sent.
struct SProgramCheck
{
    enum EProblem
    {
        eNone = 0,
        eUnreadable = 1, // not a program file, a bad checksum, or a failed read: strReason
        eTooLarge = 2,   // more than one data message carries: nSize
        eDestination = 3 // entry outside the bank or already taken: strReason
    };
    EProblem eProblem = eNone;
    wxString strReason;
    unsigned long long nSize = 0; // the body's bytes
    unsigned int nEntry = 0;      // destination entry, 0-based
    unsigned int nVersion = 0;
    bool bOpened = false; // its container and checksum were good
};

// Opens the program file (or program in memory) with its container and checksum verified,
// checks that its body fits one data message, then claims its destination in check (shared
// by the files of one archive). With data, the body is read into it first, so that a program
// refused for its size or destination still shows its bytes. Stops at the first problem.
SProgramCheck CheckProgram(const Oskel::FileStream::CInputSource& source, CDestCheck& check,
                           std::vector<unsigned char>* data = nullptr);

// ReadArchiveFile in the toolkit's strings.
SArchive ReadArchive(const wxString& path);

// Why archive cannot be sent as a bank of kind, or "" when it can: a damaged archive, or one
// that holds the other kind's programs.
wxString CheckForSend(const SArchive& archive, EKind kind);

// The slots of a bank of kind that the archive holds no program for, in order. A Send leaves
// them as they are: the instrument cannot clear a slot.
std::vector<unsigned int> MissingSlots(const SArchive& archive, EKind kind);

// The bytes a Send puts on the wire for a program of the kind.
std::vector<unsigned char> GetSentBytes(EKind kind, const std::vector<unsigned char>& data);

// Compares what was sent (every program of sent) with what the instrument holds (got, a bank
// fetched afterwards), program by program. A program matches when the fetched one has the
// same version and the bytes that were sent, optionally followed by one byte more (the
// instrument may return one trailing byte beyond what it got). Programs of the bank that
// the archive does not hold are not compared. One per differing program, in entry order;
// empty when none.
struct SDifference
{
    unsigned int nEntry = 0;
    wxString strText; // "Kit 012 (Kit 012.kxrk): version 1 sent, version 2 in the bank"
};
std::vector<SDifference> CompareBanks(EKind kind, const SArchive& sent, const SArchive& got);

// ---- Single programs ----------------------------------------------------------------------

// The name a program file of the slot has in a bank archive and as a single file:
// "Kit 012.kxrk", "Drum 007.kxrd".
wxString GetProgramFileName(EKind kind, unsigned int slot);

// A slot given by a user, counted from 0 as the window and the archives count: "12" or "012".
// True and slot set, or false with error set (also for a slot beyond the bank's entries).
bool ParseSlot(EKind kind, const wxString& text, unsigned int& slot, wxString& error);

// Whether two programs of the kind count as the same: same version and the same bytes as a
// Send puts them on the wire. So a 248-byte kit program equals one that is one trailing byte
// shorter or differs in its last byte only (the instrument gives one byte more than it got).
bool SameProgram(EKind kind, const SProgram& a, const SProgram& b);

// Moves a program to another slot: its header then names entry (and, with bank >= 0, the bank
// counted from 0, written as a Get writes it), its checksum is made to match again, and
// nEntry and strName (GetProgramFileName) follow. False with why (nothing changed) when the
// program file is damaged.
bool MoveProgram(EKind kind, SProgram& program, unsigned int entry, wxString& why, int bank = -1);

// One program file read and checked as an archive's program is (container, checksum, size, a
// program of the kind); nEntry is the slot its header names. strProblem says why it is unfit,
// empty when it can be sent.
SProgram ReadProgramFile(EKind kind, const wxString& path);

// Writes programs (each by its file bytes, named by strName inside the archive) as a bank
// archive at path, atomically: an existing file is replaced only with replace, and a failure
// leaves it as it was. Two programs for one slot are refused. False with why on failure.
bool WriteArchive(const wxString& path, const std::vector<SProgram>& programs, bool replace,
                  wxString& why);

// ---- Comparing two banks ---------------------------------------------------------------------

// How a slot differs between bank A and bank B (ESlotState: eChanged means not SameProgram).
struct SSlotDifference
{
    unsigned int nSlot = 0;
    ESlotState eState = ESlotState::eChanged;
};
// Slot by slot, in slot order; empty when the banks hold the same programs. Both archives must
// be readable archives of the kind (CheckForSend); damaged programs compare by their bytes.
std::vector<SSlotDifference> CompareArchives(EKind kind, const SArchive& a, const SArchive& b);
} // namespace Bank
