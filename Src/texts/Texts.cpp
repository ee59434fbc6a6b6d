/*
 * Words the sentences that tell the user about transfers, archives, ports and the bank editor. The
 * functions keep no state and do not validate what they get: a caller hands in numbers, names and
 * reasons and receives a new string. Small pieces (kind, bank, slot, slot list, plural ending) are
 * put together into the longer sentences, so a changed piece shows up in each text built on it.
 * Fragments differ in how they join: some open with a space, a full stop or a blank line to follow
 * other text, others start in lower case to stand after a colon.
 */
#include "Texts.h"

#include "Product.h"

namespace Texts
{
namespace
{
// Zero takes the plural as well: 0 slots, 1 slot, 2 slots.
const char* Plural(size_t n)
{
    return n == 1 ? "" : "s";
}
} // namespace

wxString KindName(Bank::EKind kind)
{
    return Bank::EntityName(kind);
}

// bank counts from 0. A number outside 0 to 7 is not refused here but comes back as "Unknown" from
// the product model.
wxString BankName(Bank::EKind kind, unsigned int bank)
{
    return kind == Bank::eKit ? Product::GetBankName_Perf(int(bank))
                              : Product::GetBankName_Patch(int(bank));
}

// Kit bank 2 gives "Kit Bank C", drum bank 1 gives "Drum Bank U2".
wxString BankLabel(Bank::EKind kind, unsigned int bank)
{
    return KindName(kind) + " Bank " + BankName(kind, bank);
}

// The entry is shown as it is counted, from 0, and padded to three digits: kit entry 7 is "Kit
// 007".
wxString SlotName(Bank::EKind kind, unsigned int entry)
{
    return wxString::Format("%s %03u", KindName(kind), entry);
}

// Lists at most twelve slots so that a message stays short; an empty list gives an empty text. The
// numbers appear in the order given, without sorting.
wxString JoinSlots(const std::vector<unsigned int>& slots)
{
    constexpr size_t kShown = 12;
    wxString text;
    const size_t n = slots.size();
    for (size_t i = 0; i < n && i < kShown; ++i)
    {
        // "and" goes before the last number of the whole list: 1, 2, 3 reads "001, 002 and 003".
        // With more than twelve slots i + 1 never reaches n, so commas stay and the tail after the
        // loop brings the "and".
        if (i > 0)
            text += (i + 1 == n) ? " and " : ", ";
        text += wxString::Format("%03u", slots[i]);
    }
    // Fifteen slots end in " and 3 more".
    if (n > kShown)
        text += wxString::Format(" and %zu more", n - kShown);
    return text;
}

wxString GetCaption()
{
    return "Get Bank";
}

wxString SendCaption()
{
    return "Send Bank";
}

wxString UndoCaption()
{
    return "Undo Last Send";
}

wxString BackupCaption()
{
    return "Back Up All Banks";
}

// count is the number of banks and has to be at least 1, since the last bank's name is looked up
// at count - 1. Four kit banks read "A to D (or 1 to 4)".
wxString NoSuchBank(Bank::EKind kind, const wxString& given, unsigned int count)
{
    const wxString kind_ = KindName(kind).Lower();
    return wxString::Format("No %s bank \"%s\": the instrument has %s banks %s to %s (or 1 to %u)",
                            kind_, given, kind_, BankName(kind, 0), BankName(kind, count - 1),
                            count);
}

// bank comes in counted from 0 and is shown from 1: index 4 on an instrument with four kit banks
// reads "Bank 5 is not on this instrument: it has 4 Kit banks."
wxString BankNotOnInstrument(Bank::EKind kind, unsigned int bank, unsigned int count)
{
    return wxString::Format("Bank %u is not on this instrument: it has %u %s banks.", bank + 1,
                            count, KindName(kind));
}

wxString Handshaking()
{
    return "Handshaking...";
}

wxString ConnectNoReply()
{
    return "No reply from drum. Please check MIDI setup.";
}

wxString ConnectFailed(const wxString& why)
{
    return "Unable to connect to drum: " + why;
}

// Starts in lower case and has no full stop at the end, so that it can stand as the reason after
// the colon of ConnectFailed or Failed.
wxString AnsweredOutOfTurn()
{
    return "the drum answered a question this program did not ask. Another program is talking "
           "to it on the same MIDI ports: close it (or wait until it is done) and try again";
}

// Both ids are printed as two hex digits, so an expected id of 26 shows as 0x1A.
wxString AnsweredAsOtherModel(unsigned int model, unsigned int expected)
{
    return NoReplyFromDrum() +
           wxString::Format(": the answers carry model id 0x%02X, not 0x%02X. Is another "
                            "instrument on these ports, or is the drum set to another id?",
                            model, expected);
}

// The colon belongs to meaning and goes away with it: without a meaning, code 3 reads "the drum
// refused to store the program (error code 3)".
wxString WriteRefused(unsigned int code, const wxString& meaning)
{
    return wxString::Format("the drum refused to store the program%s (error code %u)",
                            meaning.empty() ? wxString() : ": " + meaning, code);
}

wxString ProgDumpUnsupported()
{
    return "ERROR: ProgDump not supported. Please restart drum.";
}

// Counterpart of InstrumentTooOld. The sign in the text is fixed, so the caller has to choose the
// right one: this for a version above the supported one, the other for a version below it.
wxString ProgramTooNew(int version, int supported)
{
    return wxString::Format("ERROR: Please upgrade your Manager (PD %d > %d).", version, supported);
}

wxString InstrumentTooOld(int version, int supported)
{
    return wxString::Format("ERROR: Please upgrade your drum OS. (PD %d < %d)", version, supported);
}

wxString Ready()
{
    return "Ready to roll";
}

wxString NotConnected()
{
    return "Not connected to the drum";
}

wxString NoReply()
{
    return "No reply";
}

wxString NoReplyFromDrum()
{
    return "No reply from drum";
}

wxString Getting(Bank::EKind kind)
{
    return "Getting " + KindName(kind) + " Bank...";
}

wxString Sending(Bank::EKind kind)
{
    return "Sending " + KindName(kind) + " Bank...";
}

// The plural ending is set directly after the kind's name: "1 Kit stored", "12 Kits stored".
wxString Stored(Bank::EKind kind, unsigned int programs)
{
    return wxString::Format("%u %s%s stored in bank archive.", programs, KindName(kind),
                            Plural(programs));
}

wxString SavedToFile(Bank::EKind kind, unsigned int bank, const wxString& file)
{
    return wxString::Format("%s Bank %s saved to file %s.", KindName(kind), BankName(kind, bank),
                            file);
}

wxString Sent(Bank::EKind kind, unsigned int bank, unsigned int programs)
{
    return wxString::Format("%u %s%s sent to Bank %s.", programs, KindName(kind), Plural(programs),
                            BankName(kind, bank));
}

// The space in front lets this follow a finished sentence, such as the one from Sent. The pronoun
// goes with the number: one slot kept what "it" held, two kept what "they" held.
wxString SlotsKept(unsigned int slots)
{
    return wxString::Format(" %u slot%s not in the archive kept what %s held.", slots,
                            Plural(slots), slots == 1 ? "it" : "they");
}

wxString Failed(const wxString& caption, const wxString& why)
{
    return caption + " failed: " + why;
}

wxString Cancelled(const wxString& caption)
{
    return caption + " cancelled";
}

// The full stop in front ends the sentence this is appended to. LeftPartlyWritten opens with a
// space instead and needs a text that already ends in one.
wxString PartlyWritten(Bank::EKind kind, unsigned int bank)
{
    return ". Bank " + BankName(kind, bank) + " may now be partly written.";
}

// Drum entry 7 in bank 1 gives "Drum 007, Bank U2".
wxString SlotOfBank(Bank::EKind kind, unsigned int entry, unsigned int bank)
{
    return SlotName(kind, entry) + ", Bank " + BankName(kind, bank);
}

wxString Busy()
{
    return "Another transfer is running";
}

wxString NoWorkingFolder()
{
    return "Unable to create temp dir";
}

wxString UnknownError()
{
    return "Unknown error";
}

// This text and those of TooManyFiles, UnableToOpenFile, ArchiveProblem and ArchiveNotFound repeat
// wording that BankFile.cpp builds for itself without the toolkit. Nothing ties the two together,
// so a word changed here has to be changed there too, or the same problem reads differently.
wxString ArchiveCorrupt()
{
    return "Bank archive seems corrupt";
}

// why goes between brackets and should be a bare phrase, as NoProgramsInIt gives: "not a bank
// archive (no programs in it)".
wxString NotABankArchive(const wxString& why)
{
    return "not a bank archive (" + why + ")";
}

wxString NotAProgram(Bank::EKind kind)
{
    return "not a " + KindName(kind).Lower() + " program";
}

wxString InFolderOfItsOwn()
{
    return "(in a folder of its own)";
}

wxString HoldsOtherProgram(const wxString& type)
{
    return "(it holds a " + type + " program)";
}

wxString TooManyFiles(unsigned int count, unsigned int max)
{
    return wxString::Format("Bank archive contains too many files (%u, max is %u)", count, max);
}

wxString UnableToOpenFile(const wxString& name, const wxString& why)
{
    return "Unable to open file " + name + ": " + why;
}

wxString ArchiveProblem(const wxString& why)
{
    return "There was a problem with the bank archive:\n\n" + why;
}

// Takes the sentence from Bank::TooLargeText, so the limit and wording exist once. The name goes
// over as UTF-8 and the result is read back as UTF-8; a plain conversion would depend on the
// locale and could lose characters.
wxString TooLarge(const wxString& name, unsigned long long size)
{
    return wxString::FromUTF8(Bank::TooLargeText(std::string(name.utf8_str()), size).c_str());
}

wxString ArchiveNotFound(const wxString& path)
{
    return "Bank archive not found: " + path;
}

// The kind found comes first, the kind asked for second: eDrum and eKit read "holds drum programs
// (*.kxrd), not kit programs (*.kxrk)". Swapped arguments compile just as well.
wxString HoldsOtherKind(Bank::EKind holds, Bank::EKind wanted)
{
    return wxString::Format("Bank archive holds %s programs (*.%s), not %s programs (*.%s)",
                            KindName(holds).Lower(), Bank::ProgramExtension(holds),
                            KindName(wanted).Lower(), Bank::ProgramExtension(wanted));
}

wxString FileWriteError()
{
    return "File write error";
}

wxString FileWasEmpty()
{
    return "File was empty";
}

wxString AnswerForAnotherSlot()
{
    return "Answer for another slot";
}

wxString AckWithoutFile()
{
    return "Acknowledged a get without sending the file";
}

wxString ProgramTooLargeToSend(unsigned int size, unsigned int max)
{
    return wxString::Format("Program is too large (%u bytes, max is %u)", size, max);
}

wxString SourceFolderMissing()
{
    return "Source folder does not exist";
}

wxString DestinationFolderMissing()
{
    return "Destination folder does not exist";
}

wxString BankHasNoFiles()
{
    return "Bank does not contain any files";
}

wxString UnableToCreateArchive()
{
    return "Unable to create archive";
}

wxString NoProgramsInIt()
{
    return "no programs in it";
}

// Says "Get failed", while Failed with GetCaption says "Get Bank failed"; SendFailed differs from
// SendCaption in the same way.
wxString GetFailed(const wxString& why)
{
    return "Get failed: " + why;
}

wxString SendFailed(const wxString& why)
{
    return "Send failed: " + why;
}

wxString NoProgramThere(const wxString& what)
{
    return what + ": the bank holds no program there";
}

// Only the sizes are shown. Two programs of equal length with different bytes therefore give the
// same number twice, and the word "differs" carries the message.
wxString ProgramDiffers(const wxString& what, size_t sent, size_t got)
{
    return wxString::Format(
        "%s: the bank's program differs (%zu bytes sent, %zu bytes in the bank)", what, sent, got);
}

wxString VersionDiffers(const wxString& what, unsigned int sent, unsigned int got)
{
    return wxString::Format("%s: version %u sent, version %u in the bank", what, sent, got);
}

wxString FetchedUnreadable(const wxString& why)
{
    return "The bank fetched for comparison cannot be read: " + why;
}

wxString SentAndVerified(Bank::EKind kind, unsigned int bank, unsigned int programs)
{
    return wxString::Format("%u %s%s sent to Bank %s and verified.", programs, KindName(kind),
                            Plural(programs), BankName(kind, bank));
}

// Put together from three pieces: kit entry 7 reads "Send Bank failed: Kit 007 differs after
// sending".
wxString DiffersAfterSending(Bank::EKind kind, unsigned int entry)
{
    return Failed(SendCaption(), SlotName(kind, entry) + " differs after sending");
}

wxString Matches(const wxString& label, const wxString& file, size_t programs)
{
    return wxString::Format("%s matches %s (%zu programs compared).", label, file, programs);
}

wxString Differs(const wxString& label, const wxString& file, size_t differing, size_t programs)
{
    return wxString::Format("%s differs from %s in %zu of %zu programs.", label, file, differing,
                            programs);
}

// count has to be at least 1, because the last slot shown is count - 1: a bank of 50 ends at 049.
// given is repeated as the user wrote it.
wxString NoSuchSlot(Bank::EKind kind, const wxString& given, unsigned int count)
{
    return wxString::Format("No %s slot \"%s\": slots count from 0, 000 to %03u",
                            KindName(kind).Lower(), given, count - 1);
}

wxString ProgramFileNotFound(const wxString& path)
{
    return "Program file not found: " + path;
}

// The kind appears twice, once with the slot and once with the bank: "Kit 007 of Kit Bank C holds
// no program".
wxString SlotEmpty(Bank::EKind kind, unsigned int slot, unsigned int bank)
{
    return SlotName(kind, slot) + " of " + BankLabel(kind, bank) + " holds no program";
}

wxString ProgramSavedToFile(Bank::EKind kind, unsigned int slot, unsigned int bank,
                            const wxString& file)
{
    return wxString::Format("%s of Bank %s saved to file %s.", SlotName(kind, slot),
                            BankName(kind, bank), file);
}

wxString ProgramSent(Bank::EKind kind, unsigned int slot, unsigned int bank)
{
    return wxString::Format("%s sent to Bank %s.", SlotName(kind, slot), BankName(kind, bank));
}

wxString NotInArchive(const wxString& archive, Bank::EKind kind, unsigned int slot)
{
    return archive + " holds no " + SlotName(kind, slot);
}

wxString TwoForOneSlot(Bank::EKind kind, unsigned int slot)
{
    return "Two programs for " + SlotName(kind, slot);
}

wxString SlotState(Bank::ESlotState state)
{
    // There is no default label, so a compiler that warns of unhandled enumerators points here
    // when a state is added. A value outside the enumerators falls through to the last return.
    switch (state)
    {
    case Bank::ESlotState::eChanged:
        return "changed";
    case Bank::ESlotState::eOnlyA:
        return "only in A";
    case Bank::ESlotState::eOnlyB:
        return "only in B";
    }
    return UnknownError();
}

wxString SameBanks(const wxString& a, const wxString& b)
{
    return a + " and " + b + " hold the same programs.";
}

wxString BanksDiffer(const wxString& a, const wxString& b, size_t slots)
{
    return wxString::Format("%s and %s differ in %zu slot%s.", a, b, slots, Plural(slots));
}

// Names two archives with the kind of each. The overload in the bank editor's part takes two kinds
// only and speaks of one program and one bank; the argument types choose between them.
wxString KindsNeverMix(const wxString& a, Bank::EKind kindA, const wxString& b, Bank::EKind kindB)
{
    return "Kits and drums never mix: " + a + " holds " + KindName(kindA).Lower() + " programs, " +
           b + " " + KindName(kindB).Lower() + " programs";
}

wxString DiffNeedsAnArchive()
{
    return "diff compares a bank archive with a bank archive or with a bank of the instrument "
           "(kit:C, drum:U2)";
}

// The label brings kind and bank with it, as BankLabel gives them: "Getting Kit Bank C...".
// Getting takes only a kind and so names no bank.
wxString GettingBank(const wxString& label)
{
    return "Getting " + label + "...";
}

wxString KeepingSafetyCopy(const wxString& label)
{
    return "Keeping a safety copy of " + label + "...";
}

wxString SendingTo(const wxString& label)
{
    return "Sending to " + label + "...";
}

wxString Verifying(const wxString& label)
{
    return "Verifying " + label + "...";
}

// The reason is nested twice, in brackets inside the text that Failed sets after its colon: "Send
// Bank failed: no safety copy of Kit Bank C (...)".
wxString NoSafetyCopy(const wxString& label, const wxString& why)
{
    return Failed(SendCaption(), "no safety copy of " + label + " (" + why + ")");
}

wxString UnableToCreateFolder(const wxString& folder)
{
    return "Unable to create folder " + folder;
}

wxString BackedUp(size_t banks, const wxString& folder)
{
    return wxString::Format("%zu %s backed up to %s.", banks, banks == 1 ? "bank" : "banks",
                            folder);
}

// Ends in a space, so that another sentence can be appended directly.
wxString BackupIncomplete(size_t failed, unsigned int banks, const wxString& which)
{
    return wxString::Format("Backup incomplete: %zu of %u banks failed (%s). ", failed, banks,
                            which);
}

// Needs at least one missing slot, or the sentence about slots has no numbers in it. programs and
// missing are not checked against each other; the total comes from the kind.
wxString SendLeavesSlotsOut(Bank::EKind kind, unsigned int bank, unsigned int programs,
                            const std::vector<unsigned int>& missing)
{
    const size_t n = missing.size();
    const wxString entity = KindName(kind);
    // With 48 kits and slots 7 and 9 missing: "48 of the 50 Kits", "Slots 007 and 009 are not in
    // it", "they will keep what each holds now", "Send the 48 Kits?". One missing slot turns all
    // four words to the singular. The arguments have to stay in the order of the placeholders.
    return wxString::Format(
        "The archive holds %u of the %u %ss of Bank %s.\n\n"
        "%s %s %s not in it. A slot cannot be cleared, so %s will keep what %s holds now.\n\n"
        "Send the %u %s%s?",
        programs, Bank::EntryCount(kind), entity, BankName(kind, bank), n == 1 ? "Slot" : "Slots",
        JoinSlots(missing), n == 1 ? "is" : "are", n == 1 ? "it" : "they", n == 1 ? "it" : "each",
        programs, entity, Plural(programs));
}

wxString SelectPorts()
{
    return "Please select MIDI ports to get started";
}

wxString LookingForDrum()
{
    return "Looking for the drum...";
}

wxString PortsMissing(const wxString& which)
{
    return "Drum MIDI ports missing: " + which;
}

wxString PortsGone(const wxString& which)
{
    return "Drum MIDI ports gone: " + which;
}

wxString DrumGone(const wxString& ports)
{
    return "The drum stopped answering or was unplugged (MIDI ports gone: " + ports +
           "). Check that it is switched on and connected, then try again.";
}

// Like LeftNothingSent and LeftNoArchive, opens with a space and tells in what state a broken-off
// transfer left things; it is made to follow a complete sentence.
wxString LeftPartlyWritten(Bank::EKind kind, unsigned int bank)
{
    return " Bank " + BankName(kind, bank) +
           " may now be partly written: send it again, or restore its safety copy.";
}

wxString LeftNothingSent()
{
    return " Nothing was sent.";
}

wxString LeftNoArchive()
{
    return " No archive was written.";
}

wxString NotConnectedShort()
{
    return "Not connected";
}

wxString PortsInUse(const wxString& in, const wxString& out, const wxString& software)
{
    // The dot is not ASCII, so it is decoded explicitly as UTF-8; the implicit conversion from a
    // narrow string would read its bytes by the locale.
    const wxString dot = wxString::FromUTF8(" \u00b7 ");
    return "In: " + in + dot + "Out: " + out + dot + software;
}

wxString ConnectionClosed()
{
    return "the connection was closed";
}

// Built on NotConnected, as are NothingFetchedOrSent and NotConnectedTip: a new wording there has
// to read well before a colon.
wxString NothingSent()
{
    return NotConnected() + ": nothing was sent";
}

wxString NothingFetchedOrSent()
{
    return NotConnected() + ": nothing was fetched or sent";
}

wxString UnrecognizedExtension(const wxString& extension)
{
    return "Unrecognized file extension: " + extension;
}

wxString DropFailedCaption()
{
    return "Download Failed";
}

wxString NotConnectedTip()
{
    return NotConnected() + ": switch it on and connect it (MIDI > Setup... chooses the ports)";
}

wxString TransferRunning()
{
    return "A transfer is running";
}

wxString QuitWhileTransfer()
{
    return TransferRunning() + ". If you quit now, it stops where it is.";
}

wxString QuitWhileSending(const wxString& bank)
{
    return "A Send is running. If you quit now, " + bank +
           " will be partly written: some slots will hold the new programs and the others their "
           "old ones.";
}

wxString QuitWhileGetting()
{
    return "A Get is running. If you quit now, no bank archive is written.";
}

// Adds the question to a warning that is complete in itself, such as those of QuitWhileTransfer,
// QuitWhileSending and QuitWhileGetting, which do not ask anything.
wxString QuitAnyway(const wxString& what)
{
    return what + "\n\nQuit anyway?";
}

// A phrase without an article, because UndoQuestion sets "the" before it and CopyHoldsBankBefore
// sets "The". date and time arrive already formatted.
wxString SafetyCopyOf(const wxString& label, const wxString& date, const wxString& time)
{
    return "safety copy of " + label + " made on " + date + " at " + time;
}

wxString UndoQuestion(const wxString& copy, const wxString& label)
{
    return "Send the " + copy + " back to " + label + "?\n\nWhat " + label +
           " holds now is replaced.";
}

wxString CopyHoldsBankBefore(const wxString& copy)
{
    return "\n\nThe " + copy + " holds the bank as it was before this Send.";
}

// Ends in a colon without a line break, so whoever appends the list has to bring the break along.
wxString DifferAfterSendingList()
{
    return "\n\nThese slots differ after sending:";
}

wxString KeepButton()
{
    return "Keep";
}

// names is one finished text with its own line breaks; count is not compared with it.
wxString ReplaceBackups(size_t count, const wxString& folder, const wxString& names)
{
    return wxString::Format("%zu bank files in %s will be replaced:\n%s\n\nReplace them?", count,
                            folder, names);
}

wxString ChooseBackupFolder()
{
    return "Choose a folder for the backup of every bank";
}

wxString ChooseBankFile()
{
    return "Please select a bank file to open";
}

wxString NoDrumAnswered()
{
    return "No drum answered on any MIDI out port.";
}

wxString FoundDrum(const wxString& software)
{
    return "Found the drum: " + software + ".";
}

wxString FoundDrums(size_t count, const wxString& software)
{
    return wxString::Format("Found %zu drums; the first (%s) is selected.", count, software);
}

// version holds the part after the point in its last two digits: 126 is shown as 1.26. The padding
// keeps 105 as 1.05, where a plain number would read 1.5.
wxString SoftwareText(unsigned int version, unsigned int build)
{
    return wxString::Format("software %u.%02u build %u", version / 100, version % 100, build);
}

wxString NotListeningSince(const wxString& time)
{
    return "Not listening since " + time +
           ": the ports are idle, and come back before the next request";
}

wxString NoInstrumentFound()
{
    return "No instrument found: no MIDI output answered the handshake.";
}

// Extends NoInstrumentFound, so the short text and the one with the command-line options keep the
// same opening.
wxString NoInstrumentFoundHint()
{
    return NoInstrumentFound() + " Choose the ports with --in and --out (see kettro-cli ports).";
}

wxString UnableToOpenPorts(const wxString& in, const wxString& out)
{
    return "Unable to open the MIDI ports " + in + " and " + out;
}

wxString InputNotFound(const wxString& in)
{
    return "MIDI input not found: " + in +
           ". Is the drum switched on and connected? kettro-cli ports lists the ports there are.";
}

wxString OutputNotFound(const wxString& out)
{
    return "MIDI output not found: " + out +
           ". Is the drum switched on and connected? kettro-cli ports lists the ports there are.";
}

wxString NoMidiService()
{
    return "No MIDI service answers: neither the ALSA sequencer nor a JACK server can be reached. "
           "Start the MIDI service (for JACK: the same server as the drum's, see "
           "JACK_DEFAULT_SERVER) and try again.";
}

// slot below 0 stands for the whole bank; 0 cannot serve for that, being a real slot. copy is used
// twice, as the place to name and as an argument of the send command.
wxString RestoreHint(Bank::EKind kind, unsigned int bank, const wxString& copy, int slot)
{
    // Words to be typed in a command, so they are fixed here and do not change with the display
    // names from KindName.
    const wxString kindWord = kind == Bank::eKit ? "kit" : "drum";
    const wxString what = slot < 0
                              ? BankLabel(kind, bank)
                              : SlotName(kind, unsigned(slot)) + " of " + BankLabel(kind, bank);
    // Brings its own space, so the command for a whole bank ends right after the bank name.
    const wxString slotWord = slot < 0 ? wxString() : wxString::Format(" %03d", slot);
    // Kit bank 2 with slot 7 gives "kettro-cli undo kit C" and "kettro-cli send kit '...' C 007".
    // The quotes keep a path with spaces together as one argument.
    return "The safety copy of " + what + " is " + copy + "\nTo restore it: kettro-cli undo " +
           kindWord + " " + BankName(kind, bank) + "\n    (or: kettro-cli send " + kindWord + " '" +
           copy + "' " + BankName(kind, bank) + slotWord + ")";
}

wxString NoSafetyCopyToUndo(const wxString& label, const wxString& dir)
{
    return "No safety copy of " + label + " in " + dir +
           ": a Send with a safety copy (--safety-copy, or the window's Send) makes one.";
}

wxString Restored(const wxString& label, const wxString& copyName)
{
    return label + " restored from " + copyName + ".";
}

wxString WrittenTo(const wxString& file)
{
    return "Written to " + file;
}

wxString ExistsUseForce(const wxString& file)
{
    return file + " exists; --force replaces it";
}

wxString ToolkitFailed()
{
    return "The toolkit could not be initialised";
}
// ---- The bank editor ------------------------------------------------------------------------

wxString KindsNeverMix(Bank::EKind program, Bank::EKind bank)
{
    return wxString::Format("A %s cannot go into a %s bank: kits and drums never mix.",
                            KindName(program), KindName(bank));
}

wxString DamagedInBank(Bank::EKind kind, unsigned int slot, const wxString& why)
{
    return SlotName(kind, slot) + " is damaged (" + why +
           "): delete it or put another program there before saving.";
}

wxString NothingToSave()
{
    return "The bank holds no program: there is nothing to save.";
}

// The caller works out fit; nothing is computed here. Putting 8 kits at entry 45 of a 50-entry
// bank leaves room for 45 to 49: "Only 5 programs fit from Kit 045 to the end of the bank, not 8."
wxString DoesNotFit(Bank::EKind kind, unsigned int first, unsigned int fit, unsigned int count)
{
    return wxString::Format("Only %u %s from %s to the end of the bank, not %u.", fit,
                            fit == 1 ? "program fits" : "programs fit", SlotName(kind, first),
                            count);
}

wxString NotAProgramFile(const wxString& path)
{
    return "Not a program file (.kxrk or .kxrd): " + path;
}

wxString LeftOutUnreadable(const wxString& names)
{
    return "Left out, their slot cannot be read: " + names;
}

wxString EditorCaption()
{
    return "Bank Editor";
}

wxString NewBankName(Bank::EKind kind)
{
    return "New " + KindName(kind) + " Bank";
}

wxString DifferFrom(unsigned int slots, const wxString& name)
{
    // No difference gets a sentence of its own instead of "0 slots differ".
    if (slots == 0)
        return "The same programs as " + name;
    // Noun and verb take their "s" in opposite cases: "1 slot differs from", "3 slots differ
    // from".
    return wxString::Format("%u slot%s differ%s from ", slots, slots == 1 ? "" : "s",
                            slots == 1 ? "s" : "") +
           name;
}

wxString CompareWithWhichBank(Bank::EKind kind)
{
    return "Compare with which " + KindName(kind) + " bank of the drum?";
}

// slots is finished text; the form JoinSlots gives fits: "Get Kits 001 and 002 from which bank?"
wxString GetSelectedFrom(Bank::EKind kind, const wxString& slots)
{
    return "Get " + KindName(kind) + "s " + slots + " from which bank?";
}

wxString HistoryOf(const wxString& slot)
{
    return "History of " + slot;
}

// file is shown only for an entry that is no safety copy; for a safety copy it is ignored.
wxString HistoryEntry(const wxString& when, bool safetyCopy, const wxString& file)
{
    return when + (safetyCopy ? ", safety copy" : ", " + file);
}

wxString NoHistory()
{
    return "No earlier program in the safety copies or the backup folder";
}

wxString NoBankForHistory()
{
    return "No history: the file's name names no bank";
}

wxString SaveChangesTo(const wxString& name)
{
    return "Save changes to " + name + "?";
}

// The question needs saying because unsaved edits would otherwise stay behind: the Send takes the
// bank as last saved.
wxString SaveBeforeSend()
{
    return "Send Bank sends the bank as saved: save the changes first?";
}
} // namespace Texts
