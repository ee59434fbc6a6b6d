// kettro-make-archives DIR: writes into DIR the bank archives that the command line's black-box
// tests show (Tests/windows/cli-compare.sh compares the Windows program's answers on them with
// the Linux program's), built with the test toolkit's own writer, never the program's:
//   Kit Bank A.kxr_kitbank                a full kit bank, 50 programs (also what is timed)
//   Drum Bank U1 太鼓 für Bänd.kxr_drumbank  a drum bank in a name outside ASCII and outside
//                                         the ANSI code pages of the West, programs of a
//                                         few sizes up to the largest in a sparse bank, one of
//                                         them named outside ASCII too
//   damaged.kxr_kitbank                   one program with a wrong checksum among good ones
//   escape.kxr_kitbank                    a program named with a newline and an escape code
//   mixed.kxr_kitbank                     kit and drum programs together
//   not-a-zip.kxr_kitbank                 text
// Exit 0 when all are written, 2 on a usage error, 1 when a file cannot be written.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "ProgramFiles.h"
#include "ScratchDir.h"

namespace
{
using Files = std::vector<std::pair<std::string, Bytes>>;

// A program body of size bytes that differs from program to program.
Bytes Body(unsigned seed, std::size_t size)
{
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<unsigned char>((std::size_t{seed} * 31 + i * 7) & 0x7F);
    return body;
}

std::string Numbered(const char* prefix, unsigned number, const char* extension)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%03u.%s", prefix, number, extension);
    return name;
}

Files FullKitBank()
{
    Files files;
    for (unsigned entry = 0; entry < 50; ++entry)
        files.emplace_back(Numbered("Kit", entry + 1, "kxrk"),
                           MakeBin({"kxrk", 0, entry, 1 + entry % 3, Body(entry, 180 + entry)}));
    return files;
}

Files SparseDrumBank()
{
    const unsigned entries[] = {0, 1, 7, 19, 48, 49};
    const std::size_t sizes[] = {1, 64, 200, 247, 248, 288}; // 288: the largest that is sent
    Files files;
    for (unsigned i = 0; i < 6; ++i)
        files.emplace_back(Numbered("Drum", entries[i] + 1, "kxrd"),
                           MakeBin({"kxrd", 1, entries[i], i, Body(100 + i, sizes[i])}));
    // "Trommel Ü.kxrd" after the others in name order.
    files.emplace_back("Trommel \xC3\x9C.kxrd", MakeBin({"kxrd", 1, 30, 2, Body(7, 90)}));
    return files;
}

Files DamagedKitBank()
{
    Files files;
    for (unsigned entry = 0; entry < 4; ++entry)
        files.emplace_back(Numbered("Kit", entry + 1, "kxrk"),
                           MakeBin({"kxrk", 0, entry, 1, Body(entry, 120)}));
    // A byte of the second program's body changed after its checksum was made.
    files[1].second[30] ^= 0x01;
    return files;
}

Files EscapeKitBank()
{
    return {{"Kit_001.kxrk", MakeBin({"kxrk", 0, 0, 1, Body(1, 50)})},
            {"Kit\n\x1B[31m_002.kxrk", MakeBin({"kxrk", 0, 1, 1, Body(2, 50)})}};
}

Files MixedBank()
{
    return {{"Kit_001.kxrk", MakeBin({"kxrk", 0, 0, 1, Body(1, 50)})},
            {"Drum_002.kxrd", MakeBin({"kxrd", 1, 1, 1, Body(2, 50)})}};
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s DIR\n", argc > 0 ? argv[0] : "kettro-make-archives");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    try
    {
        using Kettro::Test::WriteBytes;
        WriteBytes(dir + "Kit Bank A.kxr_kitbank", MakeStoredZip(FullKitBank()));
        WriteBytes(dir +
                       "Drum Bank U1 \xE5\xA4\xAA\xE9\xBC\x93 f\xC3\xBCr B\xC3\xA4nd.kxr_drumbank",
                   MakeStoredZip(SparseDrumBank()));
        WriteBytes(dir + "damaged.kxr_kitbank", MakeStoredZip(DamagedKitBank()));
        WriteBytes(dir + "escape.kxr_kitbank", MakeStoredZip(EscapeKitBank()));
        WriteBytes(dir + "mixed.kxr_kitbank", MakeStoredZip(MixedBank()));
        const std::string text = "not an archive\n";
        WriteBytes(dir + "not-a-zip.kxr_kitbank", Bytes(text.begin(), text.end()));
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "kettro-make-archives: %s\n", error.what());
        return 1;
    }
    return 0;
}
