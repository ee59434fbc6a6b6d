#pragma once

// The stand-in instrument's program memory: kit banks and drum banks of numbered entries, each
// entry empty or holding one program (a version number and the program's bytes).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Sim
{

enum class EKind
{
    eKit,
    eDrum
};

// "kit" or "drum".
const char* GetKindName(EKind kind);

struct SProgram
{
    unsigned nVersion = 0; // 0..127, the file version carried in byte H4
    std::vector<unsigned char> data;

    bool operator==(const SProgram& other) const
    {
        return nVersion == other.nVersion && data == other.data;
    }
    bool operator!=(const SProgram& other) const { return !(*this == other); }
};

class CBanks
{
public:
    static constexpr unsigned s_kEntryCnt = 50;
    static constexpr unsigned s_kDrumBankCnt = 8;
    // Sizes of the generated programs; a stored program keeps whatever size it was sent with.
    static constexpr unsigned s_kKitSize = 248;
    static constexpr unsigned s_kDrumSize = 172;

    // Kit banks of an instrument with this software build: 8 above build 128, else 4.
    static unsigned S_KitBankCnt(unsigned build);

    // Banks filled with content that depends only on the seed: most entries hold a program of
    // the kind's size with a version between 1 and 4; about one entry in eight is empty.
    CBanks(unsigned kitBankCnt, std::uint32_t seed);

    unsigned GetBankCnt(EKind kind) const;
    bool IsInside(EKind kind, unsigned bank, unsigned entry) const;

    // The slot's program, or nothing for an empty slot. Slots outside the banks read as empty.
    std::optional<SProgram> Get(EKind kind, unsigned bank, unsigned entry) const;
    // Stores or (with nothing) empties a slot; false for a slot outside the banks.
    bool Set(EKind kind, unsigned bank, unsigned entry, std::optional<SProgram> program);

    // The generated content of one slot for a seed; what a fresh instrument holds there.
    static std::optional<SProgram> S_Generate(EKind kind, unsigned bank, unsigned entry,
                                              std::uint32_t seed);

    // One bank as text, one line per filled entry: "<entry> <version> <hex bytes>", entries
    // in increasing order, after comment lines starting with '#'. This is also the state file
    // format.
    std::string FormatBank(EKind kind, unsigned bank) const;
    // Replaces one bank's content by the text of FormatBank; on a malformed line nothing is
    // changed and false is returned with the reason.
    bool ParseBank(EKind kind, unsigned bank, const std::string& text, std::string* error);

    // State folder: one file per bank, "kit-<bank>.txt" and "drum-<bank>.txt" (bank 0-based).
    // Load replaces the banks whose files exist and keeps the others; a missing folder is not
    // an error. Save writes every bank, SaveBank one bank; each file is replaced atomically.
    bool Load(const std::string& dir, std::string* error);
    bool Save(const std::string& dir, std::string* error) const;
    bool SaveBank(const std::string& dir, EKind kind, unsigned bank, std::string* error) const;
    static std::string S_BankFileName(EKind kind, unsigned bank);

    // Writes each filled entry of one bank as "<entry 3 digits>-v<version>.bin" holding the
    // program's bytes into dir (created if missing).
    bool ExportBank(const std::string& dir, EKind kind, unsigned bank, std::string* error) const;

private:
    std::vector<std::optional<SProgram>>& Bank(EKind kind, unsigned bank);
    const std::vector<std::optional<SProgram>>& Bank(EKind kind, unsigned bank) const;

    std::vector<std::vector<std::optional<SProgram>>> m_arrKit;
    std::vector<std::vector<std::optional<SProgram>>> m_arrDrum;
};

} // namespace Sim
