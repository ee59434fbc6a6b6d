/*
 * Gives tests temporary folders, temporary environment settings, small file helpers and unique
 * names. CScratchDir and CScopedEnv act in their constructors and undo it in their destructors,
 * sharing GetEnv, SetEnv and RestoreEnv. The environment belongs to the whole process, so objects
 * that change the same variable must end in reverse order of creation, as each puts back the value
 * it found.
 */
#include "ScratchDir.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <Oskel/Platform/Folders.h>

namespace fs = std::filesystem;

namespace Kettro::Test
{

namespace
{

// Keeps an unset variable (nullopt) apart from one set to an empty string.
std::optional<std::string> GetEnv(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

void SetEnv(const std::string& name, const std::string& value)
{
#ifdef _WIN32
    ::_putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

void RestoreEnv(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        SetEnv(name, *value);
    else
#ifdef _WIN32
        ::_putenv_s(name.c_str(), "");
#else
        ::unsetenv(name.c_str());
#endif
}

} // namespace

CScratchDir::CScratchDir(const std::string& prefix, EScope scope)
{
    const fs::path folder =
        Oskel::Platform::MakeUniqueFolder(fs::temp_directory_path(), prefix + "-");
    if (folder.empty())
        throw std::runtime_error("cannot make a folder " + prefix + "-* in " +
                                 fs::temp_directory_path().string());
    m_strPath = folder.u8string();
    if (scope == eAsTmpDir)
    {
        // A flag of its own is needed because m_oldTmpDir is also empty when TMPDIR was unset
        // before, and then it still has to be unset again.
        m_bHadTmpDir = true;
        m_oldTmpDir = GetEnv("TMPDIR");
        SetEnv("TMPDIR", m_strPath);
    }
}

CScratchDir::~CScratchDir()
{
    if (m_bHadTmpDir)
        RestoreEnv("TMPDIR", m_oldTmpDir);
    std::error_code ec;
    // A test may have taken rights away from its folders; without them the contents could be
    // neither listed nor removed. Errors go to ec, so cleaning up does not throw.
    fs::permissions(m_strPath, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(m_strPath, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    {
        // Rights are added before the iterator steps into the folder. Symlinks are left out
        // because changing permissions would follow them to a target that may lie outside the
        // scratch folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_strPath, ec);
}

// The old value is looked up through m_strName, as name has already been moved from.
CScopedEnv::CScopedEnv(std::string name, const std::string& value)
    : m_strName(std::move(name)), m_old(GetEnv(m_strName))
{
    SetEnv(m_strName, value);
}

CScopedEnv::~CScopedEnv()
{
    RestoreEnv(m_strName, m_old);
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // One check covers both a failed open and a failed write, since the stream stays in its failed
    // state.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    // Looks at the path itself without following a symlink, so a dangling link counts as existing.
    return fs::exists(fs::symlink_status(fs::u8path(path), ec));
}

// The process id separates programs running at once, the atomic counter separates calls and
// threads within one: prefix "a" in process 123 gives "a-123-0" on the first call.
std::string UniqueName(const std::string& prefix)
{
    static std::atomic<unsigned> s_counter{0};
    return prefix + "-" + std::to_string(Oskel::Platform::ProcessId()) + "-" +
           std::to_string(s_counter++);
}

} // namespace Kettro::Test
