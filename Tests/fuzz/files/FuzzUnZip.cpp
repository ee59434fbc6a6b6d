// Bank archives from outside: unpacking arbitrary bytes must never put anything outside the
// destination folder; unpacking them in memory (and reading each entry as a program file, as
// the offline reading of an archive does) never exceeds the limits.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <system_error>

#include "FuzzSupport.h"
#include "Oskel/FileStream/BINHeader.h"
#include "Oskel/Zip/Archive.h"
#include "Oskel/Zip/MemoryUnzip.h"

namespace fs = std::filesystem;

namespace
{

class CNoProgress : public Oskel::Zip::IZip
{
public:
    int OnProgress(double percent) override
    {
        if (!(percent >= 0.0 && percent <= 100.0))
            std::abort();
        return 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string root = FuzzFiles::ScratchDir();
    const std::string archive = root + "/bank.kxr_kitbank";
    const std::string parent = root + "/out";
    const std::string dest = parent + "/dest";
    FuzzFiles::WriteFile(archive, data, size);
    std::error_code ec;
    fs::create_directories(parent, ec);

    CNoProgress progress;
    Oskel::Zip::CArchive unpacker(wxString::FromUTF8(archive), progress);
    const int result = unpacker.UnZip(wxString::FromUTF8(dest));
    if (result != 0 && result != 1)
        std::abort();

    // Only the archive, the parent folder and the destination may exist outside dest.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    {
        const std::string p = it->path().string();
        if (p == archive || p == parent || p == dest)
            continue;
        if (p.compare(0, dest.size() + 1, dest + "/") == 0)
        {
            // Nothing unpacked is ever a link.
            if (it->is_symlink())
                std::abort();
            continue;
        }
        std::abort();
    }
    if (ec)
        std::abort();
    fs::remove_all(dest, ec);

    constexpr std::uint64_t kMaxEntry = 16 * 1024;
    constexpr std::uint64_t kMaxTotal = 64 * 1024;
    std::vector<Oskel::Zip::SMemoryEntry> entries;
    const std::string why = Oskel::Zip::UnzipInMemory(data, size, kMaxEntry, kMaxTotal, entries);
    if (!why.empty() && !entries.empty())
        std::abort();
    std::uint64_t total = 0;
    for (const auto& entry : entries)
    {
        total += entry.data.size();
        if (entry.data.size() > kMaxEntry || total > kMaxTotal)
            std::abort();
        for (const bool verify : {true, false})
        {
            Oskel::FileStream::SBINHeader header;
            if (Oskel::FileStream::ReadBIN(entry.data.data(), entry.data.size(), verify, header) ==
                    Oskel::FileStream::eSuccess &&
                header.HeaderSize() + header.FooterSize() > entry.data.size())
                std::abort();
        }
    }
    return 0;
}
