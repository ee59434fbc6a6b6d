// Per-test scratch space: a fresh folder that is also the system's temporary directory (TMPDIR)
// while the test runs, so the bank manager's working folder is private to the test.
#pragma once

#include <string>
#include <vector>

#include "TapPort.h"

class CScratch
{
public:
    CScratch();
    ~CScratch();
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // The transfers' working folders that exist now.
    std::vector<std::string> WorkDirs() const;

private:
    std::string m_path;
    std::string m_oldTmp;
    bool m_bHadTmp = false;
};

bool Exists(const std::string& path);
Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);

// A program file as the program writes it: BIN container, header version 0.
struct SBinFile
{
    std::string type; // "kxrk" or "kxrd"
    unsigned bank = 0;
    unsigned entry = 0;
    unsigned version = 0;
    Bytes body;
};
// Builds the file bytes independently of the library: header, body, CRC-16 footer.
Bytes MakeBin(const SBinFile& file);
// Parses and checks one; false (with a reason) when the container or its footer is wrong.
bool ParseBin(const Bytes& bytes, SBinFile* file, std::string* error);

// Packs files (name -> bytes) into a zip archive with the zip tool; true on success.
bool MakeZip(const std::string& archive, const std::vector<std::pair<std::string, Bytes>>& files);
// Names and contents of a zip archive's entries, unpacked with the zip tool.
bool ReadZip(const std::string& archive, std::vector<std::pair<std::string, Bytes>>* files);
