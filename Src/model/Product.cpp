/*
 * Answers fixed questions about the instrument, such as names, counts and the bytes of a kit on
 * the wire, and keeps the slot table by which bad destinations are refused. The lookups hold no
 * state. A CDestCheck carries its claims from call to call, so one object serves one bank's
 * programs.
 */
#include "Product.h"

namespace Product
{
const char* const s_kPerfBankNames[8] = {"A", "B", "C", "D", "E", "F", "G", "H"};
const char* const s_kPatchBankNames[8] = {"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8"};

namespace
{
const char* BankName(const char* const (&names)[8], int index)
{
    return index >= 0 && index < 8 ? names[index] : "Unknown";
}
} // namespace

unsigned int GetEntryCnt_Perf()
{
    return 50;
}
unsigned int GetEntryCnt_Patch()
{
    return 50;
}

const char* GetBankName_Perf(int index)
{
    return BankName(s_kPerfBankNames, index);
}
const char* GetBankName_Patch(int index)
{
    return BankName(s_kPatchBankNames, index);
}

const char* GetEntityName_Perf()
{
    return "Kit";
}
const char* GetEntityName_Patch()
{
    return "Drum";
}

unsigned int GetSendSize_Perf(unsigned int size)
{
    constexpr unsigned int kTrimmedSize = 248;
    return size == kTrimmedSize ? kTrimmedSize - 1 : size;
}
} // namespace Product

CDestCheck::CDestCheck(unsigned int count)
    : m_pSlots(std::make_unique<unsigned int[]>(count)), m_nCount(count), m_strError("Success")
{
    // make_unique fills the array with 0, which is a valid entry, so each slot needs the free
    // mark; an entry below count cannot equal it.
    for (unsigned int i = 0; i < count; ++i)
        m_pSlots[i] = s_kFree;
}

bool CDestCheck::AddDest(unsigned int entry)
{
    if (entry >= m_nCount)
    {
        m_strError = "Program meta data is invalid (entry " +
                     std::to_string(static_cast<int>(entry)) +
                     " >= " + std::to_string(static_cast<int>(m_nCount)) + ")";
        return false;
    }
    if (m_pSlots[entry] != s_kFree)
    {
        // Shown counted from 1: a second claim on entry 4 names destination 5.
        m_strError = "Several programs want program destination " +
                     std::to_string(static_cast<int>(entry + 1));
        return false;
    }
    m_pSlots[entry] = entry;
    return true;
}
