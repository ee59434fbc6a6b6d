// Program files and bank archives built and checked independently of the program's own code:
// the BIN container, and zip archives written in memory (no zip tool: also for Windows).
#pragma once

#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<unsigned char>;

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

// A zip archive of files (name -> bytes), each stored as it is, as bytes.
Bytes MakeStoredZip(const std::vector<std::pair<std::string, Bytes>>& files);
// The files of a zip archive without comment, stored or deflated, in the order of its central
// directory, each checked against its CRC-32; false (with a reason) when one cannot be read.
bool ReadZipEntries(const Bytes& zip, std::vector<std::pair<std::string, Bytes>>* files,
                    std::string* error);
