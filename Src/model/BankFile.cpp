#include "BankFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include <Oskel/FileStream/BINHeader.h>
#include <Oskel/Platform/Files.h>
#include <Oskel/Zip/MemoryUnzip.h>

#include "Product.h"

namespace Bank
{
namespace FS = Oskel::FileStream;

namespace
{
// Larger files are no bank archive: one expands to kMaxArchiveBytes at most.
constexpr long long kMaxFileBytes = 64LL * 1024 * 1024;

const char* const kProblemIntro = "There was a problem with the bank archive:\n\n";

// The last part of a '/'-separated name.
std::string FullName(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The extension of a file name in lower case ("" without a dot).
std::string LowerExtension(const std::string& fullName)
{
    const std::size_t dot = fullName.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : fullName.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// The whole file, or false when it cannot be read.
bool ReadWhole(const std::string& path, std::vector<unsigned char>& bytes, std::string& why)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(
        Oskel::Platform::OpenFile(Oskel::Platform::PathFromUtf8(path), "rb"), std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
    {
        why = "cannot be read";
        return false;
    }
    const long long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
    {
        why = "cannot be read";
        return false;
    }
    if (size > kMaxFileBytes)
    {
        why = "larger than any bank archive";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    {
        why = "cannot be read";
        return false;
    }
    return true;
}

// Reads one program into program (entry, version, bytes) and checks it as a Send does; the
// problem, or "" when the program can be sent. A program that fails its checksum is read once
// more unchecked, so that what it claims to hold can still be shown.
std::string ReadProgram(const std::vector<unsigned char>& file, SProgramFile& program,
                        CDestCheck& check)
{
    program.file = file;
    FS::SBINHeader header;
    const FS::EResult result = FS::ReadBIN(file.data(), file.size(), true, header);
    if (result != FS::eSuccess)
    {
        program.bChecksumOk = false;
        program.nEntry = kNoEntry;
        FS::SBINHeader claimed;
        if (FS::ReadBIN(file.data(), file.size(), false, claimed) == FS::eSuccess)
        {
            program.nEntry = claimed.Entry();
            program.nVersion = claimed.m_nVersion;
            program.data.assign(file.begin() + claimed.HeaderSize(),
                                file.end() - claimed.FooterSize());
        }
        return "Unable to open file " + program.name + ": " + FS::GetResultText(result);
    }
    program.nEntry = header.Entry();
    program.nVersion = header.m_nVersion;
    program.data.assign(file.begin() + header.HeaderSize(), file.end() - header.FooterSize());
    if (program.data.size() > Product::kMaxProgramSize)
        return TooLargeText(program.name, program.data.size());
    if (!check.AddDest(program.nEntry))
        return kProblemIntro + check.GetErrorString() + " (" + program.name + ")";
    return {};
}
} // namespace

const char* EntityName(EKind kind)
{
    return kind == eKit ? Product::GetEntityName_Perf() : Product::GetEntityName_Patch();
}

const char* ProgramExtension(EKind kind)
{
    return kind == eKit ? "kxrk" : "kxrd";
}

unsigned int EntryCount(EKind kind)
{
    return kind == eKit ? Product::GetEntryCnt_Perf() : Product::GetEntryCnt_Patch();
}

std::string TooLargeText(const std::string& name, unsigned long long size)
{
    return kProblemIntro + ("Program " + name + " is too large (" + std::to_string(size) +
                            " bytes, max is " + std::to_string(Product::kMaxProgramSize) + ")");
}

SArchiveFile ReadArchiveFile(const std::string& path)
{
    SArchiveFile archive;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_type type = fs::status(Oskel::Platform::PathFromUtf8(path), error).type();
    if (error || type == fs::file_type::not_found)
    {
        archive.bFound = false;
        archive.error = "Bank archive not found: " + path;
        return archive;
    }
    // Something that is there but is no file is named for what it is; a named pipe or a device
    // is never read (it may never end).
    if (type != fs::file_type::regular)
    {
        const char* what = type == fs::file_type::directory ? "a folder"
                           : type == fs::file_type::fifo    ? "a named pipe (FIFO)"
                           : type == fs::file_type::character || type == fs::file_type::block
                               ? "a device"
                           : type == fs::file_type::socket ? "a socket"
                                                           : "not a file";
        archive.error = path + " is " + what + ", not a bank archive";
        return archive;
    }
    std::vector<unsigned char> bytes;
    std::string why;
    std::vector<Oskel::Zip::SMemoryEntry> entries;
    if (ReadWhole(path, bytes, why))
        why = Oskel::Zip::UnzipInMemory(bytes.data(), bytes.size(), kMaxEntryBytes,
                                        kMaxArchiveBytes, entries);
    if (!why.empty())
    {
        // The window's text for an archive it cannot unpack, with the step's reason.
        archive.error = "Bank archive seems corrupt (" + why + ")";
        return archive;
    }
    // As a Send lists an unpacked folder: the files whose names hold a dot, in name order.
    std::vector<const Oskel::Zip::SMemoryEntry*> files;
    for (const auto& entry : entries)
        if (FullName(entry.name).find('.') != std::string::npos)
            files.push_back(&entry);
    std::sort(files.begin(), files.end(),
              [](const auto* a, const auto* b) { return a->name < b->name; });
    if (files.empty())
    {
        archive.error = "Bank archive seems corrupt (no programs in it)";
        return archive;
    }

    std::map<std::string, int> kinds; // program-file extension -> count
    for (const auto* file : files)
        ++kinds[LowerExtension(FullName(file->name))];
    for (EKind kind : {eKit, eDrum})
        if (kinds.size() == 1 && kinds.begin()->first == ProgramExtension(kind))
        {
            archive.bKnownKind = true;
            archive.eKind = kind;
        }
    if (!archive.bKnownKind)
    {
        // Programs of one kind beside files that are no program: the first of those is named.
        const bool kits = kinds.count(ProgramExtension(eKit)) > 0;
        const bool drums = kinds.count(ProgramExtension(eDrum)) > 0;
        if (kits != drums)
            for (const auto* file : files)
            {
                const std::string extension = LowerExtension(FullName(file->name));
                if (extension != ProgramExtension(eKit) && extension != ProgramExtension(eDrum))
                {
                    archive.error = "Bank archive holds a file that is no " +
                                    std::string(kits ? "kit" : "drum") + " program: " + file->name;
                    return archive;
                }
            }
        archive.error = "Bank archive holds no kit or drum programs of one kind (*.kxrk or "
                        "*.kxrd)";
        return archive;
    }
    archive.nEntryCnt = EntryCount(archive.eKind);
    if (files.size() > archive.nEntryCnt)
    {
        archive.error = "Bank archive contains too many files (" + std::to_string(files.size()) +
                        ", max is " + std::to_string(archive.nEntryCnt) + ")";
        return archive;
    }

    CDestCheck check(archive.nEntryCnt);
    for (const auto* file : files)
    {
        SProgramFile program;
        program.name = file->name;
        program.problem = ReadProgram(file->data, program, check);
        if (!program.problem.empty() && archive.error.empty())
            archive.error = program.problem;
        archive.programs.push_back(std::move(program));
    }
    std::stable_sort(archive.programs.begin(), archive.programs.end(),
                     [](const SProgramFile& a, const SProgramFile& b)
                     { return a.nEntry < b.nEntry; });
    archive.bOk = archive.error.empty();
    return archive;
}

} // namespace Bank
