#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Shared set-up of the file fuzz targets: the toolkit initialised once with logging off, and
// one scratch folder per process.
namespace FuzzFiles
{

// Initialises the toolkit (once, logging off); ScratchDir() does it too.
void Toolkit();
// The scratch folder (created on first use); it holds nothing between runs but what the
// target leaves there.
const std::string& ScratchDir();
// Writes data to path, replacing the file.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace FuzzFiles
