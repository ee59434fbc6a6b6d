/*
 * Plays the drum module's side of the conversation: each incoming message becomes an SReceived
 * with a description and the answers to send, shaped by the configured faults. Receive takes
 * m_mutex, points m_pCurrent at the result and passes the bytes to CWire, which calls CHandler
 * back with the decoded request. The handler describes and counts the request, reads or changes
 * m_banks and hands its reply to AddAnswer, which may damage, drop, delay or double it. All that
 * Receive sets off runs with the lock held, so it must not call a public method that locks again.
 */
#include "kettro-sim/Instrument.h"

#include "Wire.h"

#include <cstdio>

namespace Sim
{

namespace
{

// Program-dump results the instrument gives.
constexpr unsigned kResultSuccess = 0;
// Sent for an entry that exists but holds no program; a query outside the banks gets
// kResultReadError instead.
constexpr unsigned kResultNoFile = 1;
// Sent both for a write to a slot that does not exist and for one whose bank could not be saved.
constexpr unsigned kResultWriteError = 4;
constexpr unsigned kResultReadError = 5;

// Masks to one byte, so the text is four characters and fits the buffer with its terminator: 0x1C5
// gives 0xC5.
std::string Hex2(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

std::string Ordinal(unsigned n)
{
    const char* suffix = "th";
    // 11 to 13 keep "th" in every hundred: 111 gives 111th, while 21 gives 21st and 102 gives
    // 102nd.
    if (n % 100 < 11 || n % 100 > 13)
        suffix = n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

// Shows the raw code beside the bank number because the number alone hides a bad code: 0x43 and
// 0x03 both read as bank 3.
std::string Slot(EKind kind, unsigned bankCode, unsigned entry)
{
    return std::string(GetKindName(kind)) + " bank code " + Hex2(bankCode) + " (bank " +
           std::to_string(bankCode & 0x3F) + ") entry " + std::to_string(entry);
}

// The bank a valid bank code names: the bank number with bit 6 set.
bool BankOf(unsigned bankCode, unsigned* bank)
{
    // Code 0x43 gives bank 3; 0x03 lacks the bit and is turned down with *bank left as it was.
    if ((bankCode & 0x40) == 0)
        return false;
    *bank = bankCode & 0x3F;
    return true;
}

} // namespace

// Receives what the wire layer unframed and turns it into answers.
class CInstrument::CHandler : public IWire
{
public:
    // Runs while the owner is still being constructed, so it may only keep the reference and not
    // use it.
    explicit CHandler(CInstrument& owner) : m_owner(owner) {}

    // The query names no entry, so Lost has no part here; only CountRequest can stop the reply
    // from being made.
    void Wire_OnVersionSpecQuery(unsigned value) override
    {
        Note("control: version-specification query (" + std::to_string(value) + ")");
        if (!CountRequest())
            return;
        const SOptions& opt = m_owner.m_options;
        m_owner.AddAnswer(
            m_owner.m_pWire->VersionSpecReply(opt.nVersionResult, opt.nVersion, opt.nBuild),
            "control: version-specification reply, result " + std::to_string(opt.nVersionResult) +
                ", version " + std::to_string(opt.nVersion) + ", build " +
                std::to_string(opt.nBuild));
    }

    // bProgDump changes only this list; the file handlers below do not look at it.
    void Wire_OnProtocolQuery() override
    {
        Note("control: protocol-list query");
        if (!CountRequest())
            return;
        const SOptions& opt = m_owner.m_options;
        std::string meaning = "control: protocol list, protocol 7 version 0";
        if (opt.bProgDump)
            meaning += ", protocol 8 version " + std::to_string(opt.nProgDumpVersion);
        m_owner.AddAnswer(m_owner.m_pWire->ProtocolReply(opt.bProgDump, opt.nProgDumpVersion),
                          meaning);
    }

    void Wire_OnFileQuery(EKind kind, unsigned bankCode, unsigned entry) override
    {
        Note("prog-dump: " + std::string(GetKindName(kind)) + " file query, " +
             Slot(kind, bankCode, entry));
        // CountRequest goes first, so a request after the stop does not use up one of the losses,
        // while a lost request does count towards the stop. Neither reaches the fault counters
        // below.
        if (!CountRequest() || Lost(entry))
            return;
        CWire& wire = *m_owner.m_pWire;
        const SFaults& faults = m_owner.m_options.faults;
        unsigned bank = 0;
        // BankOf has to run first because it fills in bank; for a bad code bank stays 0 and is
        // never used.
        const bool inside = BankOf(bankCode, &bank) && m_owner.m_banks.IsInside(kind, bank, entry);

        // The entry whose program is answered, and named in the answer.
        unsigned answered = entry;
        std::string wrongSlot;
        // The count moves only while the fault is on, and queries for bad slots move it too. With
        // a setting of 3, the 3rd and 6th queries that get this far are chosen.
        if (faults.nWrongSlotEvery != 0 && ++m_owner.m_nFileQueryCnt % faults.nWrongSlotEvery == 0)
        {
            const std::string nth = Ordinal(m_owner.m_nFileQueryCnt) + " file query";
            // Tries each other entry once, upwards from the next one and wrapping at the end of
            // the bank. With only entries 2 and 9 filled, a query for 5 is answered with 9, and a
            // query for 9 with 2.
            for (unsigned step = 1; inside && step < CBanks::s_kEntryCnt; ++step)
            {
                const unsigned other = (entry + step) % CBanks::s_kEntryCnt;
                if (m_owner.m_banks.Get(kind, bank, other))
                {
                    answered = other;
                    break;
                }
            }
            if (answered != entry)
                wrongSlot =
                    " [wrong slot: " + nth + ", asked for entry " + std::to_string(entry) + "]";
            else
                m_owner.m_pCurrent->strMeaning +=
                    " [wrong slot due (" + nth + "), but no other program to answer with]";
        }
        // If answered was moved, it names a filled entry and program has a value. The
        // acknowledgements below are therefore sent only when answered equals entry, which is why
        // they can name entry.
        const std::optional<SProgram> program =
            inside ? m_owner.m_banks.Get(kind, bank, answered) : std::nullopt;

        const unsigned strayEvery = faults.nStrayEvery;
        // Drum queries do not move this count. The test comes before the slot checks, so a kit
        // query for a missing slot also gets drum data when its turn comes.
        if (kind == EKind::eKit && strayEvery != 0 && ++m_owner.m_nKitQueryCnt % strayEvery == 0)
        {
            // The wrong kind of answer to a kit query: a drum data message for the slot answered,
            // carrying the kit (empty if the slot is).
            const SProgram stray = program.value_or(SProgram{});
            m_owner.AddAnswer(
                wire.FileData(EKind::eDrum, bankCode, answered, stray.nVersion, stray.data),
                "prog-dump: drum data, " + Slot(EKind::eDrum, bankCode, answered) + " version " +
                    std::to_string(stray.nVersion) + ", " + std::to_string(stray.data.size()) +
                    " bytes [stray answer to a kit query]" + wrongSlot);
            return;
        }
        if (!inside)
            Ack(kind, bankCode, entry, kResultReadError, "no such slot");
        else if (!program)
            Ack(kind, bankCode, entry, kResultNoFile, "empty slot");
        else
            m_owner.AddAnswer(
                wire.FileData(kind, bankCode, answered, program->nVersion, program->data),
                "prog-dump: " + std::string(GetKindName(kind)) + " data, " +
                    Slot(kind, bankCode, answered) + " version " +
                    std::to_string(program->nVersion) + ", " +
                    std::to_string(program->data.size()) + " bytes" + wrongSlot);
    }

    void Wire_OnFileData(EKind kind, unsigned bankCode, unsigned entry, unsigned version,
                         const unsigned char* data, unsigned size) override
    {
        Note("prog-dump: " + std::string(GetKindName(kind)) + " data, " +
             Slot(kind, bankCode, entry) + " version " + std::to_string(version) + ", " +
             std::to_string(size) + " bytes");
        // Writes share both counts with file queries: if two requests for an entry are to be lost,
        // one query and one write use them up.
        if (!CountRequest() || Lost(entry))
            return;
        const int refuse = m_owner.m_options.faults.nRefuseWrites;
        unsigned bank = 0;
        // Tested before the slot, so a write to a bad slot gets the chosen code too. Off is
        // negative because 0 is itself a code that can be chosen.
        if (refuse >= 0)
        {
            Ack(kind, bankCode, entry, static_cast<unsigned>(refuse), "writes refused");
            return;
        }
        if (!BankOf(bankCode, &bank) || !m_owner.m_banks.IsInside(kind, bank, entry))
        {
            Ack(kind, bankCode, entry, kResultWriteError, "no such slot");
            return;
        }
        SProgram program;
        program.nVersion = version;
        program.data.assign(data, data + size);
        const int alterEntry = m_owner.m_options.faults.nAlterEntry;
        // An empty program has no middle byte to change. Flipping bit 4 always gives a different
        // value and leaves the top bit alone: in a program of five bytes, index 2 might go from
        // 0x41 to 0x51.
        if (alterEntry >= 0 && entry == static_cast<unsigned>(alterEntry) && size != 0)
        {
            // Damaged on the way in: the stored program differs from the one sent.
            unsigned char& byte = program.data[size / 2];
            const unsigned was = byte;
            byte ^= 0x10;
            m_owner.m_pCurrent->strMeaning += " [stored altered: byte " + std::to_string(size / 2) +
                                              " " + Hex2(was) + " became " + Hex2(byte) + "]";
        }
        // Kept to undo the change if the save fails, so that memory does not go on holding a
        // program whose sender was told it was not stored. An empty slot becomes empty again.
        std::optional<SProgram> previous = m_owner.m_banks.Get(kind, bank, entry);
        m_owner.m_banks.Set(kind, bank, entry, std::move(program));
        if (!m_owner.SaveBankLocked(kind, bank))
        {
            m_owner.m_banks.Set(kind, bank, entry, std::move(previous));
            Ack(kind, bankCode, entry, kResultWriteError, "state not saved");
            return;
        }
        Ack(kind, bankCode, entry, kResultSuccess, "stored");
    }

    // Leaves the request count alone, so these messages do not bring the stop any nearer.
    void Wire_OnOther(const std::string& meaning) override { Note(meaning + ", not acted on"); }

private:
    // Replaces the whole description, so it has to come before CountRequest and Lost, which append
    // to it.
    void Note(const std::string& meaning) { m_owner.m_pCurrent->strMeaning = meaning; }

    // Counts a request; false once the instrument has stopped answering.
    bool CountRequest()
    {
        const unsigned stopAfter = m_owner.m_options.faults.nStopAfter;
        // Counting goes on after the stop, so GetRequestCnt includes unanswered requests. With a
        // limit of 3 the 4th request is the first left unanswered; 0 means no limit.
        if (++m_owner.m_nRequestCnt > stopAfter && stopAfter != 0)
        {
            m_owner.m_pCurrent->strMeaning +=
                " [not answered: stopped after " + std::to_string(stopAfter) + " requests]";
            return false;
        }
        return true;
    }

    // Whether the request for this entry is lost by --lose-entry; counts it if so.
    bool Lost(unsigned entry)
    {
        const SFaults& faults = m_owner.m_options.faults;
        // Kind and bank play no part: requests for this entry number in all banks share one count.
        // Once nLoseTimes of them are lost, the entry is answered normally.
        if (faults.nLoseEntry < 0 || entry != static_cast<unsigned>(faults.nLoseEntry) ||
            m_owner.m_nLostCnt >= faults.nLoseTimes)
            return false;
        ++m_owner.m_nLostCnt;
        m_owner.m_pCurrent->strMeaning += " [not answered: lost, " + Ordinal(m_owner.m_nLostCnt) +
                                          " of " + std::to_string(faults.nLoseTimes) +
                                          " for entry " + std::to_string(entry) + "]";
        return true;
    }

    // Goes through AddAnswer like the data replies, so acknowledgements are numbered with them and
    // can be dropped, late or broken as well.
    void Ack(EKind kind, unsigned bankCode, unsigned entry, unsigned result, const char* why)
    {
        m_owner.AddAnswer(m_owner.m_pWire->FileAck(kind, bankCode, entry, result),
                          "prog-dump: " + std::string(GetKindName(kind)) +
                              " file acknowledgement, bank code " + Hex2(bankCode) + " entry " +
                              std::to_string(entry) + ", result " + std::to_string(result) + " (" +
                              CWire::S_ResultName(result) + ": " + why + ")");
    }

    // The owner holds this handler through m_pHandler, so the reference stays valid for the
    // handler's lifetime.
    CInstrument& m_owner;
};

// CWire is given the handler by reference, so the handler must exist first. Members are
// initialised in the order the class declares them, not in the order written here, so m_pHandler
// must stay declared ahead of m_pWire.
CInstrument::CInstrument(const SOptions& options)
    : m_options(options), m_banks(CBanks::S_KitBankCnt(options.nBuild), options.nSeed),
      m_pHandler(std::make_unique<CHandler>(*this)), m_pWire(std::make_unique<CWire>(*m_pHandler))
{
}

// Defined here because unique_ptr can delete CHandler only where the class is complete, which is
// in this file.
CInstrument::~CInstrument() = default;

// Without a state folder this succeeds at once and the banks keep the content the constructor gave
// them.
bool CInstrument::LoadState(std::string* error)
{
    if (m_options.strStateDir.empty())
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_banks.Load(m_options.strStateDir, error))
        return false;
    // Write every bank, so the folder shows the instrument's whole memory from the start.
    return m_banks.Save(m_options.strStateDir, error);
}

SReceived CInstrument::Receive(const std::vector<unsigned char>& message, TClock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SReceived received;
    // Points at a local variable, so it is valid only until it is cleared below. The handler's
    // callbacks must finish within m_pWire->Receive.
    m_pCurrent = &received;
    m_tNow = now;
    const int code = m_pWire->Receive(message);
    // A rejection replaces the description; the "ignored" texts are used only if no callback wrote
    // one. The length test guards the reads up to index 6.
    if (code != 0)
        received.strMeaning = "rejected: " + m_pWire->GetErrorString(code);
    else if (received.strMeaning.empty() && message.size() >= 7)
        received.strMeaning = "ignored: protocol " + std::to_string(message[4]) + " version " +
                              std::to_string(message[5]) + " message " + std::to_string(message[6]);
    else if (received.strMeaning.empty())
        received.strMeaning = "ignored";
    m_pCurrent = nullptr;
    return received;
}

void CInstrument::AddAnswer(std::vector<unsigned char> bytes, std::string meaning)
{
    const SFaults& faults = m_options.faults;
    // Dropped answers are numbered too, so all the every-K faults share one numbering. If every
    // 2nd is dropped and every 3rd is late, answer 6 is dropped and its lateness never applies.
    const unsigned count = ++m_nAnswerCnt;
    const auto every = [count](unsigned k) { return k != 0 && count % k == 0; };
    SOutFrame frame;
    if (faults.nModelID >= 0)
    {
        CWire::S_SetModelID(&bytes, static_cast<unsigned char>(faults.nModelID));
        meaning += " [model id " + Hex2(static_cast<unsigned>(faults.nModelID)) + "]";
    }
    // The checksum is the byte before the last. Adding 1 within seven bits always changes it and
    // keeps it a legal MIDI data byte: 0x7F becomes 0x00. This follows the model id so that it
    // works on the frame as it will be sent.
    if (every(faults.nCorruptEvery) && bytes.size() >= 2)
    {
        unsigned char& checksum = bytes[bytes.size() - 2];
        checksum = static_cast<unsigned char>((checksum + 1) & 0x7F);
        meaning += " [checksum broken: " + Ordinal(count) + " answer]";
    }
    frame.due = m_tNow;
    if (every(faults.nDropEvery))
    {
        // Never sent: not duplicated, not late.
        frame.bDropped = true;
        // Still listed, with bDropped set, so that the caller can see it. It leaves m_tLineFree
        // alone and so takes up no time on the line.
        frame.bytes = std::move(bytes);
        frame.strMeaning = std::move(meaning) + " [dropped: " + Ordinal(count) + " answer]";
        m_pCurrent->answers.push_back(std::move(frame));
        return;
    }
    frame.due += std::chrono::milliseconds(faults.nDelayMs);
    if (faults.nDelayMs != 0)
        meaning += " [" + std::to_string(faults.nDelayMs) + " ms late]";
    const bool late = every(faults.nLateEvery);
    if (late)
        meaning +=
            " [late by " + std::to_string(faults.nLateMs) + " ms: " + Ordinal(count) + " answer]";
    const bool twice = every(faults.nDuplicateEvery);
    if (twice)
        meaning += " [sent twice: " + Ordinal(count) + " answer]";
    frame.bytes = std::move(bytes);
    frame.strMeaning = std::move(meaning);

    // Without a rate limit both copies get the same due time; with one, the second queues behind
    // the first.
    for (int copy = twice ? 2 : 1; copy > 0; --copy)
    {
        SOutFrame out = frame;
        if (faults.nRateLimit != 0)
        {
            // The answer leaves once the line is free and has fully arrived after its bytes
            // have crossed the line at the limited rate. A late answer takes the line as if it
            // were on time and then waits, so it never holds back the answers after it.
            if (m_tLineFree > out.due)
                out.due = m_tLineFree;
            // At 3125 bytes per second a 10-byte answer takes 10 * 1000000 / 3125 = 3200
            // microseconds, so its second copy is due at 6400. The product is worked out in long
            // long to keep it from overflowing.
            out.due += std::chrono::microseconds(static_cast<long long>(out.bytes.size()) *
                                                 1000000 / faults.nRateLimit);
            m_tLineFree = out.due;
        }
        // Because of this the list can hold an answer that is due later than those after it; its
        // order is not the order of sending.
        if (late)
            out.due += std::chrono::milliseconds(faults.nLateMs);
        m_pCurrent->answers.push_back(std::move(out));
    }
}

// The caller must hold m_mutex. Having no state folder counts as success, so writes then live in
// memory only.
bool CInstrument::SaveBankLocked(EKind kind, unsigned bank)
{
    if (m_options.strStateDir.empty())
        return true;
    std::string error;
    if (m_banks.SaveBank(m_options.strStateDir, kind, bank, &error))
        return true;
    // Kept for GetStateError; a later save that succeeds does not clear it.
    m_strStateError = error;
    return false;
}

std::optional<SProgram> CInstrument::GetProgram(EKind kind, unsigned bank, unsigned entry) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_banks.Get(kind, bank, entry);
}

// Saves the bank only if Set accepted the slot, and does not touch the request or answer counts or
// apply any fault.
bool CInstrument::SetProgram(EKind kind, unsigned bank, unsigned entry,
                             std::optional<SProgram> program)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_banks.Set(kind, bank, entry, std::move(program)) && SaveBankLocked(kind, bank);
}

// The copy is made under the lock, so the caller can read it at leisure while messages go on
// changing the real banks.
CBanks CInstrument::GetBanks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_banks;
}

unsigned CInstrument::GetRequestCnt() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nRequestCnt;
}

std::string CInstrument::GetStateError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strStateError;
}

} // namespace Sim
