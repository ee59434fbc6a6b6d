#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

#include <wx/init.h>
#include <wx/log.h>

#include "ScratchDir.h"

// Every input is small and independent of the others. A quarantine of 16 MiB still holds each
// block freed while one input runs, many inputs over; the default of 256 MiB only makes every
// allocation land on memory the process has not touched lately, and the page faults took a
// quarter of the time. ASAN_OPTIONS given at run time still win.
extern "C" const char* __asan_default_options() // NOLINT(bugprone-reserved-identifier)
{
    return "quarantine_size_mb=16";
}

namespace FuzzFiles
{

namespace
{

struct SToolkit
{
    SToolkit()
    {
        wxInitialize();
        wxLog::EnableLogging(false);
    }
    ~SToolkit() { wxUninitialize(); }
};

} // namespace

void Toolkit()
{
    static SToolkit s_toolkit;
}

const std::string& ScratchDir()
{
    Toolkit();
    static const Kettro::Test::CScratchDir s_dir("kettro-fuzz");
    return s_dir.Path();
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

} // namespace FuzzFiles
