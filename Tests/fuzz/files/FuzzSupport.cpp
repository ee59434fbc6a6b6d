#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <wx/init.h>
#include <wx/log.h>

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

std::string MakeScratch()
{
    static SToolkit toolkit;
    std::string pattern = (std::filesystem::temp_directory_path() / "kettro-fuzz-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        std::abort();
    return buffer.data();
}

} // namespace

namespace
{

// Removes the scratch folder when the process ends.
struct SScratch
{
    std::string path = MakeScratch();
    ~SScratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

const std::string& ScratchDir()
{
    static const SScratch scratch;
    return scratch.path;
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
