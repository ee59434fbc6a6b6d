// Packing and unpacking a bank of 50 program files of 248 bytes, against the command-line zip
// tools on the same files in the same run, and verifying the 50 program files.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/init.h>
#include <wx/log.h>

#include "ScratchDir.h"
#include "Oskel/FileStream/BINFileStream.h"
#include "Oskel/Zip/Archive.h"

namespace fs = std::filesystem;
using namespace Oskel::FileStream;

namespace
{

constexpr int kPrograms = 50;
constexpr unsigned kProgramFileSize = 248;
constexpr unsigned kBodySize = kProgramFileSize - 24 - 2; // BIN header and footer

class CNoProgress : public Oskel::Zip::IZip
{
public:
    int OnProgress(double) override { return 0; }
};

// A temporary folder holding one bank of program files, as a Get leaves it before packing.
class CBank
{
public:
    // Writes the fifty files once and lists them twice in the same order: full paths in m_files
    // for the library, quoted bare names in m_names for the shell.
    CBank()
    {
        m_programs = m_dir / "programs";
        fs::create_directories(m_programs);
        for (int i = 0; i < kPrograms; ++i)
        {
            char name[32];
            // Entry 7 gives "Kit 007.kxrk". The space in the name is why m_names puts quotes round
            // it.
            std::snprintf(name, sizeof(name), "Kit %03d.kxrk", i);
            const std::string path = m_programs + "/" + name;
            CMetaData meta;
            meta.SetBank(0);
            meta.SetEntry(static_cast<unsigned>(i));
            meta.SetVersion(5);
            meta.SetFileType(Oskel::FileSystem::CFileType(wxString("kxrk")));
            std::vector<unsigned char> body(kBodySize);
            // The pattern is the same on each run and stays below 128, and i shifts it so that the
            // files differ: b = 20 in file 3 gives 143 & 0x7F = 15.
            for (unsigned b = 0; b < kBodySize; ++b)
                body[b] = static_cast<unsigned char>((b * 7 + static_cast<unsigned>(i)) & 0x7F);
            CBINFileOutputStream out(path, meta, CBINFileOutputStream::eVersion0);
            out.Write(body.data(), kBodySize);
            // Close comes before the size check so that the file is complete on disk. The size
            // must be 24 + 222 + 2 = 248; otherwise the figures would describe other data.
            if (!out.Close() || fs::file_size(path) != kProgramFileSize)
                std::abort();
            m_files.Add(wxString::FromUTF8(path));
            m_names += " '" + std::string(name) + "'";
        }
    }

    // Must stay declared before m_root, whose initialiser calls m_dir.Path(); members are
    // initialised in declaration order.
    Kettro::Test::CScratchDir m_dir{"kettro-bench"};
    const std::string& m_root = m_dir.Path();
    std::string m_programs;
    wxArrayString m_files;
    std::string m_names; // quoted file names for the command line
};

// The static is built on the first call, which the benchmarks make ahead of their timed loops, so
// writing the files is not timed.
CBank& Bank()
{
    static CBank bank;
    return bank;
}

// std::system waits for the command to end, so a timed call includes starting the shell and the
// tool. A non-zero status marks the benchmark as failed.
void Shell(const std::string& command, benchmark::State& state)
{
    if (std::system(command.c_str()) != 0)
        state.SkipWithError(("failed: " + command).c_str());
}

void BM_PackBank(benchmark::State& state)
{
    CBank& bank = Bank();
    CNoProgress progress;
    const wxString archive = wxString::FromUTF8(bank.m_root + "/ours.kxr_kitbank");
    for (auto _ : state)
    {
        Oskel::Zip::CArchive packer(archive, progress);
        if (packer.Zip(bank.m_files, wxString::FromUTF8(bank.m_programs)) != 0)
            state.SkipWithError("Zip failed");
    }
    state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_PackBank)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PackBankZipTool(benchmark::State& state)
{
    CBank& bank = Bank();
    const std::string archive = bank.m_root + "/tool.zip";
    // zip adds to an archive that already exists, so the old one is removed first. The cd makes
    // the stored names bare file names, -0 stores without compression, and && passes the first
    // failure on to Shell.
    const std::string command = "cd '" + bank.m_programs + "' && rm -f '" + archive +
                                "' && zip -0 -q '" + archive + "'" + bank.m_names;
    for (auto _ : state)
        Shell(command, state);
    state.SetItemsProcessed(state.iterations() * kPrograms);
}
// Wall time is needed here: the work is done in child processes, whose CPU time the benchmark's
// own CPU clock would miss.
BENCHMARK(BM_PackBankZipTool)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UnpackBank(benchmark::State& state)
{
    CBank& bank = Bank();
    CNoProgress progress;
    const wxString archive = wxString::FromUTF8(bank.m_root + "/ours.kxr_kitbank");
    Oskel::Zip::CArchive packer(archive, progress);
    // Packs here, outside the timed loop, so that this benchmark also works when a filter leaves
    // BM_PackBank out.
    if (packer.Zip(bank.m_files, wxString::FromUTF8(bank.m_programs)) != 0)
        state.SkipWithError("Zip failed");
    const std::string dest = bank.m_root + "/unpacked-ours";
    for (auto _ : state)
    {
        // Clears the files of the pass before without timing it. The error_code overload does not
        // throw, and a folder missing on the first pass is no error.
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(dest, ec);
        state.ResumeTiming();
        Oskel::Zip::CArchive unpacker(archive, progress);
        if (unpacker.UnZip(wxString::FromUTF8(dest)) != 0)
            state.SkipWithError("UnZip failed");
    }
    state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_UnpackBank)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UnpackBankUnzipTool(benchmark::State& state)
{
    CBank& bank = Bank();
    const std::string archive = bank.m_root + "/tool.zip";
    Shell("cd '" + bank.m_programs + "' && rm -f '" + archive + "' && zip -0 -q '" + archive + "'" +
              bank.m_names,
          state);
    const std::string dest = bank.m_root + "/unpacked-tool";
    // -o overwrites without asking, so unzip cannot stop at a prompt.
    const std::string command = "unzip -q -o '" + archive + "' -d '" + dest + "'";
    for (auto _ : state)
    {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(dest, ec);
        state.ResumeTiming();
        Shell(command, state);
    }
    state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_UnpackBankUnzipTool)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What a Send does before writing: open every program file with its checksum checked.
void BM_VerifyBank(benchmark::State& state)
{
    CBank& bank = Bank();
    unsigned char body[kProgramFileSize];
    for (auto _ : state)
    {
        for (const wxString& file : bank.m_files)
        {
            CMetaData meta;
            CBINFileInputStream in(file, meta, eVerify);
            if (!in.IsOk())
                state.SkipWithError("verification failed");
            in.Read(body, sizeof(body));
            benchmark::DoNotOptimize(meta.GetEntry());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_VerifyBank)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The toolkit is set up before the benchmarks run, since they use wx classes, and logging is
    // off so that log messages do not mix with the results.
    wxInitializer toolkit;
    wxLog::EnableLogging(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
