// Every word the program says about the instrument, its banks and its transfers, in one place:
// the names of kinds, banks and slots, the status lines, outcomes, errors and questions of the
// core, the window and kettro-cli. The code decides with enumerations; these functions only say
// what was decided. Below the core, above the instrument's model; toolkit base only.
#pragma once

#include <vector>

#include <wx/string.h>

#include "BankFile.h"

namespace Texts
{
// ---- Names ----------------------------------------------------------------------------------
// "Kit" / "Drum".
wxString KindName(Bank::EKind kind);
// A bank as the window shows it: "A" … "H" for kits, "U1" … "U8" for drums.
wxString BankName(Bank::EKind kind, unsigned int bank);
// "Kit Bank A".
wxString BankLabel(Bank::EKind kind, unsigned int bank);
// A slot: "Kit 012" (entry counted from 0, three digits).
wxString SlotName(Bank::EKind kind, unsigned int entry);
// "012, 031 and 044"; a long list is cut after 12 slots ("... and 3 more").
wxString JoinSlots(const std::vector<unsigned int>& slots);
// "Get Bank", "Send Bank", "Undo Last Send", "Back Up All Banks": an operation's caption.
wxString GetCaption();
wxString SendCaption();
wxString UndoCaption();
wxString BackupCaption();

// ---- Banks given by a user -------------------------------------------------------------------
// `No kit bank "Z": the instrument has kit banks A to H (or 1 to 8)`.
wxString NoSuchBank(Bank::EKind kind, const wxString& given, unsigned int count);
// "Bank 9 is not on this instrument: it has 8 Kit banks."
wxString BankNotOnInstrument(Bank::EKind kind, unsigned int bank, unsigned int count);

// ---- The connection ---------------------------------------------------------------------------
wxString Handshaking();
wxString ConnectNoReply();
wxString ConnectFailed(const wxString& why);
wxString ProgDumpUnsupported();
wxString ProgramTooNew(int version, int supported);
wxString InstrumentTooOld(int version, int supported);
wxString Ready();
// The status when a bank command cannot start (or go on after its dialog) for want of the
// instrument.
wxString NotConnected();
// Replies of the instrument's clients.
wxString NoReply();         // "No reply"
wxString NoReplyFromDrum(); // "No reply from drum"
// No answer, but answers for another model id came: "No reply from drum: the answers carry model
// id 0x1B, not 0x1A ...".
wxString AnsweredAsOtherModel(unsigned int model, unsigned int expected);
// A handshake answer this program did not ask for: another program on the same ports.
wxString AnsweredOutOfTurn();

// ---- Transfers of one bank --------------------------------------------------------------------
wxString Getting(Bank::EKind kind);                       // "Getting Kit Bank..."
wxString Sending(Bank::EKind kind);                       // "Sending Kit Bank..."
wxString Stored(Bank::EKind kind, unsigned int programs); // "40 Kits stored in bank archive."
wxString SavedToFile(Bank::EKind kind, unsigned int bank, const wxString& file);
wxString Sent(Bank::EKind kind, unsigned int bank, unsigned int programs);
// " 3 slots not in the archive kept what they held." (appended to Sent).
wxString SlotsKept(unsigned int slots);
wxString Failed(const wxString& caption, const wxString& why); // "Get Bank failed: why"
wxString Cancelled(const wxString& caption);                   // "Get Bank cancelled"
// ". Bank A may now be partly written." (appended to a failure or a cancel).
wxString PartlyWritten(Bank::EKind kind, unsigned int bank);
// "Kit 012, Bank A": where a request failed.
wxString SlotOfBank(Bank::EKind kind, unsigned int entry, unsigned int bank);
wxString Busy();
wxString NoWorkingFolder();
wxString UnknownError();

// ---- Bank archives ----------------------------------------------------------------------------
wxString ArchiveCorrupt();                        // "Bank archive seems corrupt"
wxString NotABankArchive(const wxString& why);    // "not a bank archive (why)"
wxString NotAProgram(Bank::EKind kind);           // "not a kit program"
wxString InFolderOfItsOwn();                      // "(in a folder of its own)"
wxString HoldsOtherProgram(const wxString& type); // "(it holds a kxrd program)"
wxString TooManyFiles(unsigned int count, unsigned int max);
wxString UnableToOpenFile(const wxString& name, const wxString& why);
wxString ArchiveProblem(const wxString& why);
// A program too large for one data message.
wxString TooLarge(const wxString& name, unsigned long long size);
wxString ArchiveNotFound(const wxString& path);
wxString HoldsOtherKind(Bank::EKind holds, Bank::EKind wanted);
wxString FileWriteError();
wxString FileWasEmpty();
wxString AnswerForAnotherSlot();
wxString AckWithoutFile();
// A write the instrument refused: "the drum refused to store the program: Write error (error
// code 4)"; meaning may be empty.
wxString WriteRefused(unsigned int code, const wxString& meaning);
wxString ProgramTooLargeToSend(unsigned int size, unsigned int max);
wxString SourceFolderMissing();
wxString DestinationFolderMissing();
wxString BankHasNoFiles();
wxString UnableToCreateArchive();
wxString NoProgramsInIt();
wxString GetFailed(const wxString& why);  // "Get failed: why"
wxString SendFailed(const wxString& why); // "Send failed: why"

// ---- Comparing a bank with an archive -----------------------------------------------------------
wxString NoProgramThere(const wxString& what);
wxString ProgramDiffers(const wxString& what, size_t sent, size_t got);
wxString VersionDiffers(const wxString& what, unsigned int sent, unsigned int got);
wxString FetchedUnreadable(const wxString& why);
wxString SentAndVerified(Bank::EKind kind, unsigned int bank, unsigned int programs);
wxString DiffersAfterSending(Bank::EKind kind, unsigned int entry);
wxString Matches(const wxString& label, const wxString& file, size_t programs);
wxString Differs(const wxString& label, const wxString& file, size_t differing, size_t programs);

// ---- Single programs and comparing two banks ----------------------------------------------------
// `No kit slot "77": slots count from 0, 000 to 049`.
wxString NoSuchSlot(Bank::EKind kind, const wxString& given, unsigned int count);
wxString ProgramFileNotFound(const wxString& path); // "Program file not found: <path>"
// "Kit 012 of Kit Bank B holds no program"
wxString SlotEmpty(Bank::EKind kind, unsigned int slot, unsigned int bank);
// "Kit 012 of Bank B saved to file <file>."
wxString ProgramSavedToFile(Bank::EKind kind, unsigned int slot, unsigned int bank,
                            const wxString& file);
// "Kit 012 sent to Bank B."
wxString ProgramSent(Bank::EKind kind, unsigned int slot, unsigned int bank);
// "<archive> holds no Kit 012"
wxString NotInArchive(const wxString& archive, Bank::EKind kind, unsigned int slot);
// "Two programs for Kit 012"
wxString TwoForOneSlot(Bank::EKind kind, unsigned int slot);
// "changed", "only in A", "only in B".
wxString SlotState(Bank::ESlotState state);
// "Kit Bank C and mine.kxr_kitbank hold the same programs."
wxString SameBanks(const wxString& a, const wxString& b);
// "Kit Bank C and mine.kxr_kitbank differ in 3 slots."
wxString BanksDiffer(const wxString& a, const wxString& b, size_t slots);
// "Kits and drums never mix: <a> holds kit programs, <b> drum programs"
wxString KindsNeverMix(const wxString& a, Bank::EKind kindA, const wxString& b, Bank::EKind kindB);
// diff of two banks of the instrument: "diff compares a bank archive with a bank archive or with
// a bank of the instrument (kit:C, drum:U2)".
wxString DiffNeedsAnArchive();

// ---- Operations of several transfers ------------------------------------------------------------
wxString GettingBank(const wxString& label); // "Getting Kit Bank A..."
wxString KeepingSafetyCopy(const wxString& label);
wxString SendingTo(const wxString& label);
wxString Verifying(const wxString& label);
wxString NoSafetyCopy(const wxString& label, const wxString& why);
wxString UnableToCreateFolder(const wxString& folder);
wxString BackedUp(size_t banks, const wxString& folder);
wxString BackupIncomplete(size_t failed, unsigned int banks, const wxString& which);
// The question before a Send of an archive that leaves slots out: what it holds, which slots
// keep what they hold (the instrument cannot clear a slot), and "Send the 47 Kits?".
wxString SendLeavesSlotsOut(Bank::EKind kind, unsigned int bank, unsigned int programs,
                            const std::vector<unsigned int>& missing);

// ---- The window ---------------------------------------------------------------------------------
wxString SelectPorts();                       // "Please select MIDI ports to get started"
wxString LookingForDrum();                    // "Looking for the drum..."
wxString PortsMissing(const wxString& which); // "Drum MIDI ports missing: in "…""
wxString PortsGone(const wxString& which);    // "Drum MIDI ports gone: in "…""
// The instrument went midway, in a musician's words: it stopped answering or was unplugged,
// what to check; ports names what went ("in "…", out "…"").
wxString DrumGone(const wxString& ports);
// What a lost operation left, appended to DrumGone's text: " Bank B may now be partly written.",
// " Nothing was sent.", " No archive was written."
wxString LeftPartlyWritten(Bank::EKind kind, unsigned int bank);
wxString LeftNothingSent();
wxString LeftNoArchive();
wxString NotConnectedShort(); // "Not connected" (the indicator's tooltip)
wxString PortsInUse(const wxString& in, const wxString& out, const wxString& software);
wxString ConnectionClosed();     // "the connection was closed"
wxString NothingSent();          // ": nothing was sent"
wxString NothingFetchedOrSent(); // ": nothing was fetched or sent"
wxString UnrecognizedExtension(const wxString& extension);
wxString DropFailedCaption(); // "Download Failed"
// Tooltips of the bank commands when they cannot run.
wxString NotConnectedTip();
wxString TransferRunning(); // "A transfer is running"
// The question before quitting while a transfer runs; bank is the bank a Send is writing.
wxString QuitWhileTransfer();
wxString QuitWhileSending(const wxString& bank);
wxString QuitWhileGetting();
wxString QuitAnyway(const wxString& what);
// "safety copy of Kit Bank A made on 2026-12-16 at 10:12:13"
wxString SafetyCopyOf(const wxString& label, const wxString& date, const wxString& time);
wxString UndoQuestion(const wxString& copy, const wxString& label);
wxString CopyHoldsBankBefore(const wxString& copy);
wxString DifferAfterSendingList(); // "\n\nThese slots differ after sending:"
wxString KeepButton();             // "Keep"
wxString ReplaceBackups(size_t count, const wxString& folder, const wxString& names);
wxString ChooseBackupFolder();
wxString ChooseBankFile();
// Detecting the instrument on every MIDI port.
wxString NoDrumAnswered();
wxString FoundDrum(const wxString& software);
wxString FoundDrums(size_t count, const wxString& software);
wxString SoftwareText(unsigned int version, unsigned int build);
// The MIDI monitor while the ports are out of the MIDI service between requests; time as the
// monitor shows it.
wxString NotListeningSince(const wxString& time);

// ---- kettro-cli ---------------------------------------------------------------------------------
wxString NoInstrumentFound();     // without a hint
wxString NoInstrumentFoundHint(); // with "Choose the ports with --in and --out..."
wxString UnableToOpenPorts(const wxString& in, const wxString& out);
wxString InputNotFound(const wxString& in);
wxString OutputNotFound(const wxString& out);
// No MIDI service (ALSA sequencer or JACK server) answers.
wxString NoMidiService();
// Where the safety copy of the bank is after a Send that failed or was stopped, and the two
// commands that put it back; slot (from 0) for the copy of one slot's program, else -1.
wxString RestoreHint(Bank::EKind kind, unsigned int bank, const wxString& copy, int slot = -1);
// `undo` without a copy to send: "No safety copy of Kit Bank B in <dir>".
wxString NoSafetyCopyToUndo(const wxString& label, const wxString& dir);
// "Kit Bank B restored from Kit Bank B 2026-12-15 21-04-33.kxr_kitbank." (an Undo's result).
wxString Restored(const wxString& label, const wxString& copyName);
// A Get's second line: "Written to <file>".
wxString WrittenTo(const wxString& file);
wxString ExistsUseForce(const wxString& file);
wxString ToolkitFailed();

// ---- The bank editor ----------------------------------------------------------------------------
// "A Drum cannot go into a Kit bank: kits and drums never mix."
wxString KindsNeverMix(Bank::EKind program, Bank::EKind bank);
// "Kit 012 is damaged (<why>): delete it or put another program there before saving."
wxString DamagedInBank(Bank::EKind kind, unsigned int slot, const wxString& why);
// "The bank holds no program: there is nothing to save."
wxString NothingToSave();
// "Only 3 programs fit from Kit 048 to the end of the bank, not 5."
wxString DoesNotFit(Bank::EKind kind, unsigned int first, unsigned int fit, unsigned int count);
// "Not a program file (.kxrk or .kxrd): <path>".
wxString NotAProgramFile(const wxString& path);
// "Left out, their slot cannot be read: Kit 3.kxrk, ...".
wxString LeftOutUnreadable(const wxString& names);
// "Bank Editor" (the window's caption), "New Kit Bank" (a bank never saved).
wxString EditorCaption();
wxString NewBankName(Bank::EKind kind);
// Compare With: "3 slots differ from <name>", "The same programs as <name>".
wxString DifferFrom(unsigned int slots, const wxString& name);
// History of a slot: the submenu "History of Kit 012"; an entry "2026-12-15 21:04:33, safety
// copy" or "2026-12-15 21:04:33, Kit Bank C.kxr_kitbank"; and when there is none.
wxString HistoryOf(const wxString& slot);
wxString HistoryEntry(const wxString& when, bool safetyCopy, const wxString& file);
wxString NoHistory();
wxString NoBankForHistory();
// Compare With Drum: "Compare with which Kit bank of the drum?"
wxString CompareWithWhichBank(Bank::EKind kind);
// Get Selected: "Get Kits 003 and 007 from which bank?"
wxString GetSelectedFrom(Bank::EKind kind, const wxString& slots);
// "Save changes to <name>?"
wxString SaveChangesTo(const wxString& name);
// "Send Bank sends the bank as saved: save the changes first?"
wxString SaveBeforeSend();
} // namespace Texts
