// The words both front ends use for the core's outcomes and questions, kept in one place. The
// core decides with enumerations; these only say it. Toolkit base only.
#pragma once

#include <vector>

#include <wx/string.h>

#include "BankArchive.h"

namespace Texts
{
// "012, 031 and 044"; a long list is cut after 12 slots ("... and 3 more").
wxString JoinSlots(const std::vector<unsigned int>& slots);

// The question before a Send of an archive that leaves slots out: what it holds, which slots
// keep what they hold (the instrument cannot clear a slot), and "Send the 47 Kits?".
wxString SendLeavesSlotsOut(Bank::EKind kind, unsigned int bank, unsigned int programs,
                            const std::vector<unsigned int>& missing);

// The status when a bank command cannot start (or go on after its dialog) for want of the
// instrument.
wxString NotConnected();
} // namespace Texts
