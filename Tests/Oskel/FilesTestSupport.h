#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

// Shared helpers for the file, file-system and archive tests.
namespace FilesTest
{

using Bytes = std::vector<std::uint8_t>;

// A fresh folder below the system's temporary folder, removed with everything in it
// (links are not followed) when the object goes.
class CScratchDir
{
public:
    CScratchDir();
    ~CScratchDir();
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    wxString WxPath() const { return wxString::FromUTF8(m_path); }
    // A path below the folder (nothing is created).
    std::string Sub(const std::string& name) const { return m_path + "/" + name; }
    wxString WxSub(const std::string& name) const { return wxString::FromUTF8(Sub(name)); }

private:
    std::string m_path;
};

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
bool Exists(const std::string& path);
// Every path below root, relative to it, sorted; links are listed and not followed.
std::vector<std::string> ListTree(const std::string& root);
// Sets the modification (and access) time of a file, in seconds since the epoch plus ms.
void SetMTime(const std::string& path, long long seconds, int milliseconds = 0);
// Runs a shell command; returns its exit status.
int RunCommand(const std::string& command);

} // namespace FilesTest
