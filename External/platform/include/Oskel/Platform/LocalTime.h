// The wall-clock time of the user's time zone, safe to call from any thread.
#pragma once

#include <ctime>

namespace Oskel::Platform
{

// The broken-down local time of seconds since the epoch (all zero when the system cannot
// convert it).
std::tm LocalTime(std::time_t seconds);

} // namespace Oskel::Platform
