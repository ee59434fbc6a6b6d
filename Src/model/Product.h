// Product model of the connected instrument: bank and entry counts, bank and kind names,
// and the build of the instrument's software. Also the destination check of a Send. Plain
// C++: no toolkit.
#pragma once

#include <memory>
#include <string>

namespace Product
{
// The model id written into and expected in every SysEx header of this program.
constexpr unsigned char kModelID = 26;

// What a handshake learnt of the instrument, passed around as a value (nothing of it is kept in
// a global): the build of its software, which decides how many kit banks it has. Builds above
// 128, and an instrument not asked yet, have 8 kit banks; others 4. Every instrument has 8 drum
// banks, and every bank 50 entries.
constexpr unsigned int kUnknownBuild = 0xFFFFFFFF;
struct SModel
{
    unsigned int nBuild = kUnknownBuild;

    unsigned int GetBankCnt_Perf() const { return nBuild > 128 ? 8 : 4; }
    unsigned int GetBankCnt_Patch() const { return 8; }
};

extern const char* const s_kPerfBankNames[8];
extern const char* const s_kPatchBankNames[8];

unsigned int GetEntryCnt_Perf();
unsigned int GetEntryCnt_Patch();

// Display name of a bank, or "Unknown" when index is outside 0..7.
const char* GetBankName_Perf(int index);
const char* GetBankName_Patch(int index);

const char* GetEntityName_Perf();  // "Kit"
const char* GetEntityName_Patch(); // "Drum"

// The largest program (the body of its file) that one program-dump data message carries in
// the instrument's 342-byte send buffer: 7 prolog + 3 header + ceil(8 * 288 / 7) = 330 packed
// + 2 epilog bytes.
constexpr unsigned int kMaxProgramSize = 288;

// How many bytes of a kit program of size bytes go on the wire: a kit program of exactly 248
// bytes is sent without its last byte; the instrument relies on it. Others go whole.
unsigned int GetSendSize_Perf(unsigned int size);
} // namespace Product

// Guards a Send: every program's destination entry must lie inside the bank and be used once.
class CDestCheck
{
public:
    explicit CDestCheck(unsigned int count);
    CDestCheck(const CDestCheck&) = delete;
    CDestCheck& operator=(const CDestCheck&) = delete;

    // Claims the slot of entry; false (and an error text) when it is out of range or taken.
    // A refusal changes no slot.
    bool AddDest(unsigned int entry);
    // The text of the last refusal, or "Success" when there was none.
    const std::string& GetErrorString() const { return m_strError; }

private:
    static constexpr unsigned int s_kFree = 0xFFFFFFFF;

    std::unique_ptr<unsigned int[]> m_pSlots;
    unsigned int m_nCount;
    std::string m_strError;
};
