/*
 * Builds a set of kit and drum banks from a seed, lets callers read and replace single slots, and
 * moves whole banks to and from text files. The constructor sizes the banks and fills each slot
 * through S_Generate. Saving runs from SaveBank through FormatBank to a temporary file that is
 * renamed into place, and Load takes the reverse path through ParseBank, so the two text functions
 * must stay in step. Failures come back as false with a reason in the error string, which must not
 * be null. Nothing here locks, so threads sharing an object need a mutex of their own.
 */
#include "kettro-sim/Banks.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace Sim
{

namespace
{

// splitmix64: a small generator whose output is the same on every platform and library, so a
// seed always gives the same banks.
class CRandom
{
public:
    explicit CRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next()
    {
        // The state only advances by a fixed step, wrapping modulo 2^64, while the mixing works on
        // the copy z. Changing any constant or shift changes the generated banks for every seed.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t m_state;
};

const char kHex[] = "0123456789ABCDEF";

// Accepts both cases, although FormatBank writes upper case only, so hand-edited files load too.
// Any other character gives -1.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool WriteFileAtomically(const fs::path& path, const std::string& text, std::string* error)
{
    // The temporary file sits beside its target, so the rename stays within one directory and a
    // failed write leaves the old file as it was.
    fs::path temp = path;
    temp += ".tmp";
    {
        // The inner scope closes the stream before the rename. The flush comes before the check so
        // that an error in writing buffered text is noticed here.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out)
        {
            *error = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec)
    {
        *error = "cannot replace " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace

// These words also form the bank file names, so changing one would keep Load from finding files
// saved earlier.
const char* GetKindName(EKind kind)
{
    return kind == EKind::eKit ? "kit" : "drum";
}

unsigned CBanks::S_KitBankCnt(unsigned build)
{
    return build > 128 ? 8 : 4;
}

CBanks::CBanks(unsigned kitBankCnt, std::uint32_t seed)
    : m_arrKit(kitBankCnt, std::vector<std::optional<SProgram>>(s_kEntryCnt)),
      m_arrDrum(s_kDrumBankCnt, std::vector<std::optional<SProgram>>(s_kEntryCnt))
{
    // The bank vectors already have their final size here, which GetBankCnt and Bank rely on. Each
    // slot starts its own generator, so the order of filling does not matter.
    for (EKind kind : {EKind::eKit, EKind::eDrum})
        for (unsigned bank = 0; bank < GetBankCnt(kind); ++bank)
            for (unsigned entry = 0; entry < s_kEntryCnt; ++entry)
                Bank(kind, bank)[entry] = S_Generate(kind, bank, entry, seed);
}

std::optional<SProgram> CBanks::S_Generate(EKind kind, unsigned bank, unsigned entry,
                                           std::uint32_t seed)
{
    // Packs the slot into one number: drum bank 2, entry 5 gives 0x10205. The parts do not overlap
    // while bank and entry stay below 256, and multiplying by an odd constant keeps different
    // slots at different starting states for the same seed.
    const std::uint64_t slot = (kind == EKind::eKit ? 0u : 1u) << 16 | bank << 8 | entry;
    CRandom random(static_cast<std::uint64_t>(seed) << 32 ^ slot * 0x2545F4914F6CDD1Dull);
    const std::uint64_t first = random.Next();
    // The lowest three bits decide whether the slot is empty, and bits 8 and 9 choose the version,
    // so the two choices use separate parts of one draw.
    if (first % 8 == 7)
        return std::nullopt;

    SProgram program;
    program.nVersion = 1 + static_cast<unsigned>((first >> 8) % 4);
    const unsigned size = kind == EKind::eKit ? s_kKitSize : s_kDrumSize;
    // A readable name first, so a dump shows which slot a program came from; then bytes over
    // the whole 8-bit range, so every packing path is exercised.
    char name[17];
    // For kit bank 2, entry 5 this gives "Kit  2-05" padded with spaces to 16 characters. The
    // terminating null takes the 17th place and is not copied into the program.
    std::snprintf(name, sizeof name, "%-4s %u-%02u       ", kind == EKind::eKit ? "Kit" : "Drum",
                  bank, entry);
    program.data.assign(name, name + 16);
    while (program.data.size() < size)
        program.data.push_back(static_cast<unsigned char>(random.Next() >> 56));
    return program;
}

unsigned CBanks::GetBankCnt(EKind kind) const
{
    return static_cast<unsigned>(kind == EKind::eKit ? m_arrKit.size() : m_arrDrum.size());
}

bool CBanks::IsInside(EKind kind, unsigned bank, unsigned entry) const
{
    return bank < GetBankCnt(kind) && entry < s_kEntryCnt;
}

// Does no range check: callers must have compared bank with GetBankCnt first.
std::vector<std::optional<SProgram>>& CBanks::Bank(EKind kind, unsigned bank)
{
    return kind == EKind::eKit ? m_arrKit[bank] : m_arrDrum[bank];
}

const std::vector<std::optional<SProgram>>& CBanks::Bank(EKind kind, unsigned bank) const
{
    return kind == EKind::eKit ? m_arrKit[bank] : m_arrDrum[bank];
}

std::optional<SProgram> CBanks::Get(EKind kind, unsigned bank, unsigned entry) const
{
    if (!IsInside(kind, bank, entry))
        return std::nullopt;
    return Bank(kind, bank)[entry];
}

bool CBanks::Set(EKind kind, unsigned bank, unsigned entry, std::optional<SProgram> program)
{
    if (!IsInside(kind, bank, entry))
        return false;
    // An empty optional clears the slot. Size and version are stored unchecked.
    Bank(kind, bank)[entry] = std::move(program);
    return true;
}

std::string CBanks::FormatBank(EKind kind, unsigned bank) const
{
    std::string text = std::string("# kettro-sim ") + GetKindName(kind) + " bank " +
                       std::to_string(bank) + "\n# entry version bytes\n";
    // A bank outside the range yields just the two comment lines.
    if (bank >= GetBankCnt(kind))
        return text;
    const auto& slots = Bank(kind, bank);
    for (unsigned entry = 0; entry < slots.size(); ++entry)
    {
        if (!slots[entry])
            continue;
        text += std::to_string(entry) + ' ' + std::to_string(slots[entry]->nVersion) + ' ';
        for (unsigned char byte : slots[entry]->data)
        {
            // High digit first, as ParseBank expects: byte 167 becomes "A7".
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        }
        text += '\n';
    }
    return text;
}

bool CBanks::ParseBank(EKind kind, unsigned bank, const std::string& text, std::string* error)
{
    if (bank >= GetBankCnt(kind))
    {
        *error = "no such bank";
        return false;
    }
    // Parsing fills a separate, initially empty bank, so an error leaves the real one untouched
    // and entries without a line end up empty. If an entry appears twice, the later line wins.
    std::vector<std::optional<SProgram>> slots(s_kEntryCnt);
    std::istringstream lines(text);
    std::string line;
    unsigned lineNo = 0;
    while (std::getline(lines, line))
    {
        ++lineNo;
        // Only a truly empty line or a '#' in the first column is skipped; a line of blanks counts
        // as malformed.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        long entry = -1;
        long version = -1;
        std::string hex;
        std::string extra;
        const std::string where = "line " + std::to_string(lineNo);
        // An empty program has no hex field.
        const bool numbers = static_cast<bool>(fields >> entry >> version);
        fields >> hex;
        fields.clear();
        // A failed read of a fourth field is the good case, since it means the line has ended.
        if (!numbers || (fields >> extra))
        {
            *error = where + ": expected <entry> <version> <hex bytes>";
            return false;
        }
        if (entry < 0 || entry >= static_cast<long>(s_kEntryCnt) || version < 0 || version > 127)
        {
            *error = where + ": entry or version out of range";
            return false;
        }
        if (hex.size() % 2 != 0)
        {
            *error = where + ": odd number of hex digits";
            return false;
        }
        SProgram program;
        program.nVersion = static_cast<unsigned>(version);
        for (std::size_t i = 0; i < hex.size(); i += 2)
        {
            const int high = HexValue(hex[i]);
            const int low = HexValue(hex[i + 1]);
            if (high < 0 || low < 0)
            {
                *error = where + ": bad hex digit";
                return false;
            }
            // "A7" gives 10 and 7, so 10 << 4 | 7 is 167.
            program.data.push_back(static_cast<unsigned char>(high << 4 | low));
        }
        slots[static_cast<std::size_t>(entry)] = std::move(program);
    }
    Bank(kind, bank) = std::move(slots);
    return true;
}

std::string CBanks::S_BankFileName(EKind kind, unsigned bank)
{
    return std::string(GetKindName(kind)) + "-" + std::to_string(bank) + ".txt";
}

bool CBanks::Load(const std::string& dir, std::string* error)
{
    for (EKind kind : {EKind::eKit, EKind::eDrum})
    {
        for (unsigned bank = 0; bank < GetBankCnt(kind); ++bank)
        {
            const fs::path path = fs::path(dir) / S_BankFileName(kind, bank);
            std::error_code ec;
            // A missing file leaves that bank's present content in place, whereas an existing
            // empty file parses as a bank without programs and clears it.
            if (!fs::exists(path, ec))
                continue;
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            if (!in)
            {
                *error = "cannot read " + path.string();
                return false;
            }
            std::string reason;
            if (!ParseBank(kind, bank, text.str(), &reason))
            {
                *error = path.string() + ": " + reason;
                // Loading stops at the first bad file, and banks parsed before it keep their new
                // content.
                return false;
            }
        }
    }
    return true;
}

bool CBanks::SaveBank(const std::string& dir, EKind kind, unsigned bank, std::string* error) const
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The error code is tested because create_directories also returns false when the folder
    // already exists.
    if (ec)
    {
        *error = "cannot create " + dir + ": " + ec.message();
        return false;
    }
    return WriteFileAtomically(fs::path(dir) / S_BankFileName(kind, bank), FormatBank(kind, bank),
                               error);
}

bool CBanks::Save(const std::string& dir, std::string* error) const
{
    // Stops at the first failure, with the files written up to then already replaced.
    for (EKind kind : {EKind::eKit, EKind::eDrum})
        for (unsigned bank = 0; bank < GetBankCnt(kind); ++bank)
            if (!SaveBank(dir, kind, bank, error))
                return false;
    return true;
}

bool CBanks::ExportBank(const std::string& dir, EKind kind, unsigned bank, std::string* error) const
{
    if (bank >= GetBankCnt(kind))
    {
        *error = "no such bank";
        return false;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
    {
        *error = "cannot create " + dir + ": " + ec.message();
        return false;
    }
    const auto& slots = Bank(kind, bank);
    for (unsigned entry = 0; entry < slots.size(); ++entry)
    {
        if (!slots[entry])
            continue;
        char name[32];
        // Entry 7 with version 3 becomes "007-v3.bin". Since the version is in the name, exporting
        // again after it changes adds a second file for that entry.
        std::snprintf(name, sizeof name, "%03u-v%u.bin", entry, slots[entry]->nVersion);
        const fs::path path = fs::path(dir) / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(slots[entry]->data.data()),
                  static_cast<std::streamsize>(slots[entry]->data.size()));
        if (!out)
        {
            *error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

} // namespace Sim
