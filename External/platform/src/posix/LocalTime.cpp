/*
 * Converts a time to local calendar fields, all zero when that fails.
 */
#include "Oskel/Platform/LocalTime.h"

namespace Oskel::Platform
{

std::tm LocalTime(std::time_t seconds)
{
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return std::tm{};
    return local;
}

} // namespace Oskel::Platform
