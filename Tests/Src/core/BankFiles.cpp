/*
 * Packs test files into zip archives, unpacks archives for comparison and lists leftover working
 * folders. On Windows the zip work is done in memory by the toolkit's own routines; elsewhere the
 * zip and unzip commands run through the shell, with a folder next to the archive as staging area.
 * Both readers sort their result, so tests can compare entries by index.
 */
#include "BankFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ScratchDir.h"
#include "TempDir.h"

namespace fs = std::filesystem;

std::vector<std::string> WorkDirs()
{
    std::vector<std::string> found;
    // With an error code the iterator does not throw: a parent folder that cannot be opened yields
    // an empty list.
    std::error_code ignored;
    for (const auto& entry :
         fs::directory_iterator(CTempDir::S_GetParentDir().ToStdString(), ignored))
    {
        // rfind with position 0 tests for a prefix, so whatever follows s_kDirName in the folder's
        // name does not matter.
        if (entry.path().filename().string().rfind(CTempDir::s_kDirName, 0) == 0)
            found.push_back(entry.path().string());
    }
    return found;
}

#ifdef _WIN32
// Windows has no zip tool: the test toolkit's own writer and reader, which share no code with
// the program's.
bool MakeZip(const std::string& archive, const std::vector<std::pair<std::string, Bytes>>& files)
{
    Kettro::Test::WriteBytes(archive, MakeStoredZip(files));
    return true;
}

bool ReadZip(const std::string& archive, std::vector<std::pair<std::string, Bytes>>* files)
{
    std::string error;
    const bool ok = ReadZipEntries(Kettro::Test::ReadBytes(archive), files, &error);
    if (!ok)
        ADD_FAILURE() << archive << ": " << error;
    std::sort(files->begin(), files->end());
    return ok;
}
#else
namespace
{
bool Run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

std::string Quote(const std::string& s)
{
    // The shell takes everything between single quotes literally, spaces included; s itself must
    // not contain a single quote.
    return "'" + s + "'";
}
} // namespace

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
    // Changing into the folder first stores the names without its path. The archive path must
    // therefore be absolute. The option -0 stores the bytes uncompressed.
    const bool ok = Run("cd " + Quote(dir) + " && zip -q -0 " + Quote(archive) + names);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return ok;
}

bool ReadZip(const std::string& archive, std::vector<std::pair<std::string, Bytes>>* files)
{
    const std::string dir = archive + ".out";
    std::error_code ignored;
    // Files left from an earlier unpacking would otherwise be picked up by the walk below.
    fs::remove_all(dir, ignored);
    if (!Run("unzip -q -o " + Quote(archive) + " -d " + Quote(dir)))
        return false;
    files->clear();
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files->emplace_back(fs::relative(entry.path(), dir).string(),
                                Kettro::Test::ReadBytes(entry.path().string()));
    // Directory iteration has no specified order, so sorting is what makes the result repeatable.
    std::sort(files->begin(), files->end());
    fs::remove_all(dir, ignored);
    return true;
}
#endif

Bytes SampleBody(size_t size, unsigned char seed)
{
    Bytes body(size);
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<unsigned char>(seed + i * 7);
    return body;
}
