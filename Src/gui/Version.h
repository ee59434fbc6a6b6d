// The program's name, version and build, shown by About and --version.
#pragma once

namespace Version
{
constexpr const char* kAppName = "Kettro Manager";
constexpr double kNumber = 1.26;
constexpr int kBuild = 70;
} // namespace Version
