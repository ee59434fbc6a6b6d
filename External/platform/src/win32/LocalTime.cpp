#include "Oskel/Platform/LocalTime.h"

namespace Oskel::Platform
{

std::tm LocalTime(std::time_t seconds)
{
    std::tm local{};
    // The C runtime's thread-safe form, with its arguments the other way round.
    if (localtime_s(&local, &seconds) != 0)
        return std::tm{};
    return local;
}

} // namespace Oskel::Platform
