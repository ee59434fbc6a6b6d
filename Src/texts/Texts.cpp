#include "Texts.h"

namespace Texts
{
namespace
{
const char* Plural(size_t n)
{
    return n == 1 ? "" : "s";
}
} // namespace

wxString JoinSlots(const std::vector<unsigned int>& slots)
{
    constexpr size_t kShown = 12;
    wxString text;
    const size_t n = slots.size();
    for (size_t i = 0; i < n && i < kShown; ++i)
    {
        if (i > 0)
            text += (i + 1 == n) ? " and " : ", ";
        text += wxString::Format("%03u", slots[i]);
    }
    if (n > kShown)
        text += wxString::Format(" and %zu more", n - kShown);
    return text;
}

wxString SendLeavesSlotsOut(Bank::EKind kind, unsigned int bank, unsigned int programs,
                            const std::vector<unsigned int>& missing)
{
    const size_t n = missing.size();
    const wxString entity = Bank::GetEntityName(kind);
    return wxString::Format(
        "The archive holds %u of the %u %ss of Bank %s.\n\n"
        "%s %s %s not in it. A slot cannot be cleared, so %s will keep what %s holds now.\n\n"
        "Send the %u %s%s?",
        programs, Bank::GetEntryCnt(kind), entity, Bank::GetBankName(kind, bank),
        n == 1 ? "Slot" : "Slots", JoinSlots(missing), n == 1 ? "is" : "are",
        n == 1 ? "it" : "they", n == 1 ? "it" : "each", programs, entity, Plural(programs));
}

wxString NotConnected()
{
    return "Not connected to the drum";
}
} // namespace Texts
