// Temporary folders and small file helpers for tests. Every folder has a name of its own, so
// that two test programs of one user never meet on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kettro::Test
{

using Bytes = std::vector<std::uint8_t>;

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it when the object goes;
// folders a test made read-only are opened up first, links are removed and never followed.
class CScratchDir
{
public:
    enum EScope
    {
        eFolderOnly,
        eAsTmpDir, // also the process's TMPDIR while the object lives (the old value comes back)
    };

    explicit CScratchDir(const std::string& prefix = "kettro-test", EScope scope = eFolderOnly);
    explicit CScratchDir(EScope scope) : CScratchDir("kettro-test", scope) {}
    ~CScratchDir();
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    // A path below the folder (nothing is created).
    std::string Sub(const std::string& name) const { return m_strPath + "/" + name; }
    std::string operator/(const std::string& name) const { return Sub(name); }

private:
    std::string m_strPath;
    std::optional<std::string> m_oldTmpDir; // set when the scope is eAsTmpDir
    bool m_bHadTmpDir = false;
};

// Sets an environment variable for the lifetime of the object; the old value (or its absence)
// comes back afterwards.
class CScopedEnv
{
public:
    CScopedEnv(std::string name, const std::string& value);
    ~CScopedEnv();
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_strName;
    std::optional<std::string> m_old;
};

// Whole-file helpers; paths are UTF-8. Read and write throw std::runtime_error when the file
// cannot be used.
void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
// True when something (a link included) is at the path.
bool Exists(const std::string& path);

// A name no other test program of this machine uses at the same time: "<prefix>-<pid>-<n>".
std::string UniqueName(const std::string& prefix);

} // namespace Kettro::Test
