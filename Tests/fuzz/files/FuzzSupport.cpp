#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

#include <wx/init.h>
#include <wx/log.h>

#include "ScratchDir.h"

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
