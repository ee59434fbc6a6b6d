// Bank files as the program writes and reads them, built and checked independently of the
// program's own code: program files in the BIN container and zip archives.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ProgramFiles.h"
#include "TapPort.h"

// The transfers' working folders that exist now (below TMPDIR: a test makes that a
// CScratchDir of its own with CScratchDir::eAsTmpDir).
std::vector<std::string> WorkDirs();

// A program body of size bytes, a pattern that differs for each seed.
Bytes SampleBody(size_t size, unsigned char seed);

// Packs files (name -> bytes) into a zip archive with the zip tool (on Windows, which has none,
// with MakeStoredZip); true on success.
bool MakeZip(const std::string& archive, const std::vector<std::pair<std::string, Bytes>>& files);
// Names and contents of a zip archive's entries in name order, unpacked with the zip tool (on
// Windows with ReadZipEntries).
bool ReadZip(const std::string& archive, std::vector<std::pair<std::string, Bytes>>* files);
