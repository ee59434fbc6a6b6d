// Bank archives read offline without the toolkit: what a program reading a file needs and no
// more, so that it starts as fast as the system's own tools. The window and kettro-cli read
// archives through this (Bank::ReadArchive wraps it in the toolkit's strings). Plain C++.
#pragma once

#include <string>
#include <vector>

namespace Bank
{

enum EKind
{
    eKit = 0, // "Perf" in the protocol's names
    eDrum = 1 // "Patch" in the protocol's names
};

// "Kit" / "Drum"; the program-file extension "kxrk" / "kxrd" without the dot.
const char* EntityName(EKind kind);
const char* ProgramExtension(EKind kind);
// Entries of a bank of the kind (the product model).
unsigned int EntryCount(EKind kind);

// What a bank archive may expand to: a program file is well under 1 KiB.
constexpr unsigned long long kMaxEntryBytes = 16ULL * 1024;
constexpr unsigned long long kMaxArchiveBytes = 1024ULL * 1024;

// nEntry of a program whose destination could not be read.
constexpr unsigned int kNoEntry = 0xFFFFFFFFu;

// One program of an archive, as read and verified.
struct SProgramFile
{
    std::string name;                // file name inside the archive (UTF-8)
    unsigned int nEntry = 0;         // destination entry in the bank, 0-based
    unsigned int nVersion = 0;       // version of the program data
    std::vector<unsigned char> data; // the program's bytes (the file's body)
    std::vector<unsigned char> file; // the whole program file as the archive holds it
    // Why this program cannot be sent (a damaged container, a bad destination, too large);
    // empty when it can. A program whose header cannot be read has nEntry kNoEntry.
    std::string problem;
    // Whether the container's checksum matched (false also when it could not be read).
    bool bChecksumOk = true;
};

// An archive read offline. Programs are in entry order.
struct SArchiveFile
{
    bool bOk = false;
    // False when path names no regular file.
    bool bFound = true;
    // Why the archive or one of its programs cannot be used; empty when bOk.
    std::string error;
    // The kind its program files give, when they all agree; bKnownKind false otherwise.
    bool bKnownKind = false;
    EKind eKind = eKit;
    // The bank's entry count the destinations were checked against.
    unsigned int nEntryCnt = 0;
    // Every program file, the damaged ones too (with problem set).
    std::vector<SProgramFile> programs;
};

// How a slot differs between two banks A and B (kettro-cli diff, the window's Compare With).
enum class ESlotState
{
    eChanged, // both hold a program there, not the same one
    eOnlyA,   // only A holds a program there
    eOnlyB    // only B holds a program there
};

// Unpacks the archive at path in memory (nothing is written to disk) and checks every program
// as a Send does before it sends anything: the archive's structure, each file's container and
// checksum, one kind of program file, destinations inside the bank and used once, sizes that
// fit one data message. A problem of the archive as a whole ends the reading; a problem of one
// program is noted on it and the others are still read. error is the first problem, naming the
// program.
SArchiveFile ReadArchiveFile(const std::string& path);

// The text for a program that is too large for one data message.
std::string TooLargeText(const std::string& name, unsigned long long size);

} // namespace Bank
