#pragma once

// The stand-in instrument without its MIDI ports: complete SysEx messages in, answers out, each
// answer with the time at which it is due on the wire. Faults are applied here, so everything
// the instrument does can be checked in-process without a MIDI service.

#include "kettro-sim/Banks.h"
#include "kettro-sim/Options.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Sim
{

class CWire;

struct SOutFrame
{
    std::vector<unsigned char> bytes;          // one complete SysEx message, F0 .. F7
    std::chrono::steady_clock::time_point due; // not to be sent before this time
    std::string strMeaning;                    // what it says, for the log
    bool bDropped = false;                     // left out by --drop-every: logged, never sent
};
// Answers of one request come in the order they are sent, but a late answer (--late-every) is
// due after answers to later requests: whoever sends them goes by `due`, not by arrival.

struct SReceived
{
    std::string strMeaning; // what the received message said and what became of it
    std::vector<SOutFrame> answers;
};

class CInstrument
{
public:
    using TClock = std::chrono::steady_clock;

    // A fresh instrument: banks generated from the seed. Call LoadState before the first
    // message if a state folder is given.
    explicit CInstrument(const SOptions& options);
    ~CInstrument();
    CInstrument(const CInstrument&) = delete;
    CInstrument& operator=(const CInstrument&) = delete;

    // Loads the banks from the state folder, if one is given. False with the reason on a
    // folder that exists but cannot be read.
    bool LoadState(std::string* error);

    // Handles one complete received SysEx message that arrived at `now`. Thread-safe.
    SReceived Receive(const std::vector<unsigned char>& message, TClock::time_point now);

    // Program memory, for tests and tools. Thread-safe. SetProgram also saves the bank to the
    // state folder, if there is one.
    std::optional<SProgram> GetProgram(EKind kind, unsigned bank, unsigned entry) const;
    bool SetProgram(EKind kind, unsigned bank, unsigned entry, std::optional<SProgram> program);
    CBanks GetBanks() const;

    // Requests received so far (queries and writes, answered or not).
    unsigned GetRequestCnt() const;
    const SOptions& GetOptions() const { return m_options; }

    // The last failure to save the state folder, empty if every save worked.
    std::string GetStateError() const;

private:
    class CHandler;
    friend class CHandler;

    // Both expect m_mutex to be held.
    void AddAnswer(std::vector<unsigned char> bytes, std::string meaning);
    bool SaveBankLocked(EKind kind, unsigned bank);

    const SOptions m_options;
    mutable std::mutex m_mutex;
    CBanks m_banks;
    std::unique_ptr<CHandler> m_pHandler;
    std::unique_ptr<CWire> m_pWire;

    // Fault counters and the state of the current Receive.
    unsigned m_nRequestCnt = 0;
    unsigned m_nAnswerCnt = 0;
    unsigned m_nKitQueryCnt = 0;
    unsigned m_nFileQueryCnt = 0;     // answered file queries, for --wrong-slot-every
    unsigned m_nLostCnt = 0;          // requests lost by --lose-entry
    TClock::time_point m_tLineFree{}; // when the rate-limited output line is idle again
    TClock::time_point m_tNow{};
    SReceived* m_pCurrent = nullptr;
    std::string m_strStateError;
};

} // namespace Sim
