#include "BankFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

#include <messaging/CRC.h>

#include "ScratchDir.h"
#include "TempDir.h"

namespace fs = std::filesystem;

std::vector<std::string> WorkDirs()
{
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry :
         fs::directory_iterator(CTempDir::S_GetParentDir().ToStdString(), ignored))
    {
        if (entry.path().filename().string().rfind(CTempDir::s_kDirName, 0) == 0)
            found.push_back(entry.path().string());
    }
    return found;
}

namespace
{
void PutLE(Bytes& out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

unsigned GetLE(const Bytes& in, size_t at, int bytes)
{
    unsigned value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= unsigned(in[at + size_t(i)]) << (8 * i);
    return value;
}

unsigned Crc16(const Bytes& bytes, size_t length)
{
    return Tirra::CRC::CCRC16(bytes.data(), unsigned(length)).Get();
}

bool Run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}
} // namespace

Bytes MakeBin(const SBinFile& file)
{
    Bytes out = {'C', 'B', 'I', 'N'};
    PutLE(out, 0, 4); // header version
    for (size_t i = 0; i < 4; ++i)
        out.push_back(i < file.type.size() ? static_cast<unsigned char>(file.type[i]) : 0);
    PutLE(out, file.bank, 2);
    PutLE(out, file.entry, 2);
    PutLE(out, 0xFFFFFFFF, 4); // category
    PutLE(out, file.version, 4);
    out.insert(out.end(), file.body.begin(), file.body.end());
    PutLE(out, Crc16(out, out.size()), 2);
    return out;
}

bool ParseBin(const Bytes& bytes, SBinFile* file, std::string* error)
{
    if (bytes.size() < 26 || !std::equal(bytes.begin(), bytes.begin() + 4, "CBIN"))
    {
        *error = "not a BIN container";
        return false;
    }
    if (GetLE(bytes, 4, 4) != 0)
    {
        *error = "header version is not 0";
        return false;
    }
    if (GetLE(bytes, bytes.size() - 2, 2) != Crc16(bytes, bytes.size() - 2))
    {
        *error = "footer CRC does not match";
        return false;
    }
    file->type.assign(bytes.begin() + 8, bytes.begin() + 12);
    file->type.erase(file->type.find_last_not_of('\0') + 1);
    file->bank = GetLE(bytes, 12, 2);
    file->entry = GetLE(bytes, 14, 2);
    file->version = GetLE(bytes, 20, 4);
    file->body.assign(bytes.begin() + 24, bytes.end() - 2);
    return true;
}

bool MakeZip(const std::string& archive, const std::vector<std::pair<std::string, Bytes>>& files)
{
    const std::string dir = archive + ".src";
    fs::create_directories(dir);
    std::string names;
    for (const auto& [name, bytes] : files)
    {
        Kettro::Test::WriteBytes((fs::path(dir) / name).string(), bytes);
        names += " " + Quote(name);
    }
    const bool ok = Run("cd " + Quote(dir) + " && zip -q -0 " + Quote(archive) + names);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return ok;
}

bool ReadZip(const std::string& archive, std::vector<std::pair<std::string, Bytes>>* files)
{
    const std::string dir = archive + ".out";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    if (!Run("unzip -q -o " + Quote(archive) + " -d " + Quote(dir)))
        return false;
    files->clear();
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files->emplace_back(fs::relative(entry.path(), dir).string(),
                                Kettro::Test::ReadBytes(entry.path().string()));
    std::sort(files->begin(), files->end());
    fs::remove_all(dir, ignored);
    return true;
}

Bytes SampleBody(size_t size, unsigned char seed)
{
    Bytes body(size);
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<unsigned char>(seed + i * 7);
    return body;
}
