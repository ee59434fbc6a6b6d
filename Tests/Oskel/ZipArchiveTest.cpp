/*
 * Packs files into zip archives, unpacks them again and compares bytes, names, times and leftovers
 * on disk. In the fixture, AddFile fills the list that Pack hands to the archive, so files have to
 * be added before packing. Progress objects do more than record: they steer a run by cancelling it
 * or by letting a second writer finish in its middle. Results are checked against independent
 * readers as well, and the failure cases compare folder listings taken before and after, so a
 * stray temporary file is noticed.
 */
#include "Oskel/Zip/Archive.h"
#include "Oskel/Zip/MemoryUnzip.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "FilesTestSupport.h"
#include "Tmpfs.h"
#include "Oskel/FileSystem/FileSystem.h"

namespace fs = std::filesystem;
using namespace FilesTest;
using Oskel::Zip::CArchive;
using Oskel::Zip::EReplace;
using Oskel::Zip::IZip;

namespace
{

// Binding the result to a namespace-scope reference makes the call happen during static
// initialisation, before the tests run.
const auto& g_wx = Kettro::Test::UseWx();

// Records every progress call; answers cancel from the given call on (0 = never).
class CProgress : public IZip
{
public:
    explicit CProgress(int cancelAtCall = 0) : m_cancelAt(cancelAtCall) {}

    int OnProgress(double percent) override
    {
        m_calls.push_back(percent);
        // The call is recorded before it is counted, so cancelAtCall 1 cancels on the very first
        // call. The >= keeps the answer at cancel for later calls too.
        return m_cancelAt != 0 && static_cast<int>(m_calls.size()) >= m_cancelAt ? 1 : 0;
    }

    std::vector<double> m_calls;

private:
    int m_cancelAt;
};

struct SEntry
{
    std::string name;
    // Raw bytes that may contain zeros, so the string is built from pointer and length and not as
    // a C string.
    std::string extra;
    int method;
    wxDateTime time;
};

// The entries as the toolkit's zip reader sees them.
std::vector<SEntry> ReadEntries(const std::string& archive)
{
    std::vector<SEntry> entries;
    wxFFileInputStream in(wxString::FromUTF8(archive), "rb");
    wxZipInputStream zip(in);
    // GetNextEntry hands over ownership of each entry and returns null at the end, which stops the
    // loop.
    while (std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()})
    {
        // The Unix format gives forward slashes, the form in which the tests write their expected
        // names.
        entries.push_back({entry->GetName(wxPATH_UNIX).ToStdString(),
                           std::string(entry->GetExtra(), entry->GetExtraLen()), entry->GetMethod(),
                           entry->GetDateTime()});
    }
    return entries;
}

// Seconds since 1970; a fraction of a second is dropped.
long long MTimeSeconds(const std::string& path)
{
    return Oskel::FileSystem::Fix_GetModificationTime(wxString::FromUTF8(path)).GetTicks();
}

Bytes Pattern(size_t size, unsigned seed)
{
    Bytes bytes(size);
    // Each byte is 31 more than the one before, modulo 256: seed 1 gives 1, 32, 63 and so on. The
    // seed makes files of equal size differ, so mixed-up contents show.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) & 0xFF);
    return bytes;
}

// Sources and results live in separate folders, so a listing of m_work shows just what packing and
// unpacking left there. googletest builds a new fixture for each test, so the file list starts
// empty.
class ZipArchive : public ::testing::Test
{
protected:
    // Writes a program file into the source folder with the given modification time.
    wxString AddFile(const std::string& name, const Bytes& bytes, long long mtime = 1600000000)
    {
        // Names may contain folders, as in "sub/deeper/Drum 000.kxrd", and these must exist before
        // the file can be written.
        fs::create_directories(fs::path(m_src.Sub(name)).parent_path());
        WriteBytes(m_src.Sub(name), bytes);
        // Set after the content, because writing would change the modification time again.
        SetMTime(m_src.Sub(name), mtime);
        // The order of adding matters: tests compare entry i of the archive with the i-th file
        // added.
        m_files.Add(Wx(m_src.Sub(name)));
        return Wx(m_src.Sub(name));
    }

    int Pack(IZip& progress)
    {
        CArchive archive(Wx(m_work.Sub("bank.kxr_kitbank")), progress);
        // The second argument is the base folder; entry names are the file paths relative to it.
        return archive.Zip(m_files, Wx(m_src.Path()));
    }

    // Uses a new CArchive, so nothing remembered from packing can help the unpacking.
    int Unpack(IZip& progress, const std::string& archive, const std::string& dest)
    {
        CArchive unpacker(wxString::FromUTF8(archive), progress);
        return unpacker.UnZip(wxString::FromUTF8(dest));
    }

    std::string ArchivePath() const { return m_work.Sub("bank.kxr_kitbank"); }

    CScratchDir m_src;
    CScratchDir m_work;
    wxArrayString m_files;
    // Shared by many calls and never cancels. Its recorded percentages pile up over a test, so
    // tests that check progress use an object of their own.
    CProgress m_quiet;
};

TEST_F(ZipArchive, PackedBankUnpacksWithIdenticalBytesAndTimesToTheSecond)
{
    struct SFile
    {
        const char* name;
        size_t size;
        long long mtime;
        const char* extra; // the byte that keeps the second
    };
    // A DOS time counts seconds in steps of two. 1600000001 is therefore stored as 1600000000 with
    // the extra byte "1", and unpacking adds the second back.
    const SFile files[] = {
        {"Kit 000.kxrk", 248, 1600000001, "1"},    // odd second: DOS time loses it
        {"Kit 001.kxrk", 248, 1600000002, "0"},    // even second: DOS time exact
        {"Kit 002.kxrk", 0, 1600000003, "1"},      // empty file
        {"Kit 003.kxrk", 200000, 1600000004, "0"}, // several copy chunks
    };
    for (size_t i = 0; i < std::size(files); ++i)
        AddFile(files[i].name, Pattern(files[i].size, static_cast<unsigned>(i)), files[i].mtime);

    ASSERT_EQ(Pack(m_quiet), CArchive::s_kDone);

    const std::vector<SEntry> entries = ReadEntries(ArchivePath());
    ASSERT_EQ(entries.size(), std::size(files));
    for (size_t i = 0; i < std::size(files); ++i)
    {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(entries[i].name, files[i].name);
        EXPECT_EQ(entries[i].extra, files[i].extra);
        // Entries are stored without compression, so the method is checked along with the names.
        EXPECT_EQ(entries[i].method, wxZIP_METHOD_STORE);
    }

    // A new recorder, because m_quiet already holds the percentages of the packing.
    CProgress progress;
    const std::string dest = m_work.Sub("unpacked");
    ASSERT_EQ(Unpack(progress, ArchivePath(), dest), CArchive::s_kDone);
    EXPECT_EQ(ListTree(dest).size(), std::size(files));
    for (size_t i = 0; i < std::size(files); ++i)
    {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(ReadBytes(dest + "/" + files[i].name), ReadBytes(m_src.Sub(files[i].name)));
        EXPECT_EQ(MTimeSeconds(dest + "/" + files[i].name), files[i].mtime);
    }
    ASSERT_FALSE(progress.m_calls.empty());
    // Percentages may repeat but not fall, and the last one has to be exactly 100 so that a
    // progress bar ends full.
    for (size_t i = 1; i < progress.m_calls.size(); ++i)
        EXPECT_GE(progress.m_calls[i], progress.m_calls[i - 1]);
    EXPECT_DOUBLE_EQ(progress.m_calls.back(), 100.0);

    // Unpacked in memory: the same names and bytes, and nothing on disk.
    const std::vector<std::string> before = ListTree(m_work.Path());
    const auto archive = ReadBytes(ArchivePath());
    std::vector<Oskel::Zip::SMemoryEntry> inMemory;
    // An empty string means success; any other result is the reason for the failure.
    ASSERT_EQ(Oskel::Zip::UnzipInMemory(archive.data(), archive.size(), CArchive::s_kMaxEntrySize,
                                        CArchive::s_kMaxTotalSize, inMemory),
              "");
    ASSERT_EQ(inMemory.size(), std::size(files));
    for (size_t i = 0; i < std::size(files); ++i)
    {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(inMemory[i].name, files[i].name);
        EXPECT_EQ(inMemory[i].data, ReadBytes(m_src.Sub(files[i].name)));
    }
    EXPECT_EQ(ListTree(m_work.Path()), before);
}

TEST_F(ZipArchive, FilesInSubfoldersKeepTheirRelativeNames)
{
    AddFile("sub/deeper/Drum 000.kxrd", Pattern(10, 1));
    AddFile("top.kxrd", Pattern(11, 2));
    ASSERT_EQ(Pack(m_quiet), CArchive::s_kDone);
    const std::vector<SEntry> entries = ReadEntries(ArchivePath());
    // Two files give two entries: the folders "sub" and "sub/deeper" get none of their own, so
    // unpacking has to create them from the file names.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "sub/deeper/Drum 000.kxrd");

    // None of the three folder levels exists yet; UnZip has to create them.
    const std::string dest = m_work.Sub("a/b/dest");
    ASSERT_EQ(Unpack(m_quiet, ArchivePath(), dest), CArchive::s_kDone);
    EXPECT_EQ(ReadBytes(dest + "/sub/deeper/Drum 000.kxrd"), Pattern(10, 1));
    EXPECT_EQ(ReadBytes(dest + "/top.kxrd"), Pattern(11, 2));
}

TEST_F(ZipArchive, OurArchivesPassOtherReadersIntegrityTestsWithIdenticalBytes)
{
    // Five sizes from 248 to 4248 bytes with consecutive seconds, so both values of the extra byte
    // reach the other readers.
    for (int i = 0; i < 5; ++i)
        AddFile("Kit 00" + std::to_string(i) + ".kxrk", Pattern(248 + i * 1000, i), 1600000001 + i);
    ASSERT_EQ(Pack(m_quiet), CArchive::s_kDone);

    // The -t option reads each entry and checks its CRC without extracting; exit code 0 means no
    // error or warning.
    EXPECT_EQ(RunCommand("unzip -tqq '" + ArchivePath() + "'"), 0);
    const std::string extracted = m_work.Sub("by-python");
    // testzip returns the name of the first bad entry, or None when all are good. A failed assert
    // ends Python with a non-zero code, which RunCommand then reports.
    EXPECT_EQ(RunCommand("python3 -c \"import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1])\n"
                         "assert z.testzip() is None\n"
                         "assert all(i.compress_type == zipfile.ZIP_STORED for i in z.infolist())\n"
                         "z.extractall(sys.argv[2])\" '" +
                         ArchivePath() + "' '" + extracted + "'"),
              0);
    for (const wxString& file : m_files)
    {
        const std::string name = wxFileName(file).GetFullName().ToStdString();
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadBytes((std::filesystem::path(extracted) / name).string()),
                  ReadBytes(file.ToStdString()));
    }
}

TEST_F(ZipArchive, PackingOverAnExistingArchiveReplacesIt)
{
    // Far larger than the new archive and not a zip at all. If the file were overwritten without
    // being cut, its old tail would break the size check below.
    WriteBytes(ArchivePath(), Pattern(300000, 9));
    AddFile("Kit 000.kxrk", Pattern(248, 0));
    ASSERT_EQ(Pack(m_quiet), CArchive::s_kDone);
    const std::vector<SEntry> entries = ReadEntries(ArchivePath());
    ASSERT_EQ(entries.size(), 1u);
    // One stored entry of 248 bytes plus its headers stays below 1000 bytes.
    EXPECT_LT(fs::file_size(ArchivePath()), 1000u);
    EXPECT_EQ(RunCommand("unzip -tqq '" + ArchivePath() + "'"), 0);
}

TEST_F(ZipArchive, EmptyArchiveFailsAndFoldersOnlyUnpackNothing)
{
    // Packing nothing counts as done, but unpacking the result is a failure. An archive that has
    // entries, though only folders, is accepted below.
    ASSERT_EQ(Pack(m_quiet), CArchive::s_kDone); // no files: an archive without entries
    EXPECT_EQ(Unpack(m_quiet, ArchivePath(), m_work.Sub("dest1")), CArchive::s_kFailed);

    const std::string folders = m_work.Sub("folders.zip");
    // Names that end in a slash are folder entries in a zip file.
    ASSERT_EQ(RunCommand("python3 -c \"import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                         "z.writestr('a/', b'')\n"
                         "z.writestr('a/b/', b'')\n"
                         "z.close()\" '" +
                         folders + "'"),
              0);
    const std::string dest = m_work.Sub("dest2");
    EXPECT_EQ(Unpack(m_quiet, folders, dest), CArchive::s_kDone);
    EXPECT_TRUE(ListTree(dest).empty());
}

TEST_F(ZipArchive, MissingArchiveOrUnreadableSourceFails)
{
    EXPECT_EQ(Unpack(m_quiet, m_work.Sub("missing.zip"), m_work.Sub("dest")), CArchive::s_kFailed);
    // The file is listed but was never written, so the pack fails when it comes to read it.
    m_files.Add(Wx(m_src.Sub("missing.kxrk")));
    EXPECT_EQ(Pack(m_quiet), CArchive::s_kFailed);
}

TEST_F(ZipArchive, FileOutsideTheBaseFolderIsNotPacked)
{
    // The file exists and can be read, so its place outside the base folder is the only reason
    // left for the failure.
    WriteBytes(m_work.Sub("outside.kxrk"), Pattern(5, 0));
    m_files.Add(Wx(m_work.Sub("outside.kxrk")));
    EXPECT_EQ(Pack(m_quiet), CArchive::s_kFailed);
}

// Regression: packing over an archive removed the old one first, and a pack that failed (a
// full disk) or was cancelled left a cut file in its place. The old archive now stays
// byte-identical and nothing is left beside it. A full disk is a file-size limit here: it
// fails the writes beyond it exactly as a full disk does.
TEST_F(ZipArchive, FailedOrCancelledPackLeavesTheOldArchiveWholeAndNothingBehind)
{
    struct SCase
    {
        const char* name;
        int cancelAt;     // progress call that cancels; 0 for none
        rlim_t sizeLimit; // largest file the disk takes, RLIM_INFINITY for no limit
        int result;
    };
    const SCase cases[] = {
        {"cancel on the first progress call", 1, RLIM_INFINITY, CArchive::s_kCancelled},
        {"the disk fills up while writing", 0, 20000, CArchive::s_kFailed},
    };
    // The first file alone, at 100000 bytes, passes the limit of 20000, so the write fails in the
    // middle of the archive.
    AddFile("Kit 000.kxrk", Pattern(100000, 1));
    AddFile("Kit 001.kxrk", Pattern(100, 2));
    const Bytes old = Pattern(3000, 9);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Written anew for each case, and before the limit is lowered, so the limit affects the
        // pack alone.
        WriteBytes(ArchivePath(), old);
        const std::vector<std::string> before = ListTree(m_work.Path());
        CProgress progress(c.cancelAt);
        int result = 0;
        {
            // Writing past the limit fails with EFBIG instead of raising SIGXFSZ.
            struct sigaction ignore = {};
            // The default action of SIGXFSZ ends the process; with the signal ignored, the write
            // returns an error that Zip can handle.
            ignore.sa_handler = SIG_IGN;
            struct sigaction previous = {};
            ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
            rlimit saved = {};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
            rlimit limited = saved;
            // Only the soft limit changes, since an ordinary process can raise it again up to the
            // hard limit but cannot raise the hard limit once lowered.
            limited.rlim_cur = c.sizeLimit;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
            // The result is kept and checked after the limit and the signal action are restored,
            // so that they do not affect the test's own reads and output.
            result = Pack(progress);
            ::setrlimit(RLIMIT_FSIZE, &saved);
            ::sigaction(SIGXFSZ, &previous, nullptr);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ReadBytes(ArchivePath()), old) << "the old archive is byte-identical";
        EXPECT_EQ(ListTree(m_work.Path()), before) << "no temporary or partial file";
    }
    // Without the fault the same pack replaces the archive.
    ASSERT_EQ(Pack(m_quiet), CArchive::s_kDone);
    // Shows that the failures above came from the cancel and the limit, and not from the files or
    // the folder.
    EXPECT_EQ(ReadEntries(ArchivePath()).size(), 2u);
    EXPECT_EQ(ListTree(m_work.Path()), std::vector<std::string>{"bank.kxr_kitbank"});
}

// Regression: packing onto a nearly full disk aborted the program ("double free"): the failed
// close left the file open and its stream closed it again. It now fails with the cause named,
// and the disk keeps exactly what it held.
TEST_F(ZipArchive, PackOntoAFullDiskFailsNamingItAndChangesNothing)
{
    struct SCase
    {
        const char* what;
        // Decides whether an archive is already at the target, and so whether there is old content
        // to preserve.
        bool oldArchive;
        EReplace replace;
    };
    const SCase cases[] = {
        {"over an archive", true, EReplace::eAllowed},
        {"a new archive, replacing refused", false, EReplace::eRefused},
    };
    // A bank of 50 programs, as a Get writes it.
    for (int i = 0; i < 50; ++i)
        AddFile("Kit " + std::to_string(100 + i) + ".kxrk", Pattern(288, i));
    const Bytes old = Pattern(3000, 9);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a small disk of its own, unmounted state or leftovers of the case before
        // cannot reach it. Where mounting is not possible the whole test is skipped, not just this
        // case.
        CTmpfs disk(std::size_t{64} * 1024);
        if (!disk.IsMounted())
            GTEST_SKIP() << disk.Why();
        const std::string target = disk.Sub("bank.kxr_kitbank");
        if (c.oldArchive)
            WriteBytes(target, old);
        // Room for part of the new archive: the disk fills up in the middle of it.
        ASSERT_TRUE(disk.Fill(disk.Sub("filler"), 8192)) << disk.Why();
        // Taken after filling, so the filler file is part of the expected listing.
        const std::vector<std::string> before = ListTree(disk.Path());

        // The archive object is built here and not through Pack, because its error text is read
        // after Zip has returned.
        CArchive archive(Wx(target), m_quiet);
        EXPECT_EQ(archive.Zip(m_files, Wx(m_src.Path()), c.replace), CArchive::s_kFailed);
        EXPECT_EQ(archive.GetErrorString(), "cannot write " + Wx(target) + ": the disk is full");
        if (c.oldArchive)
        {
            EXPECT_EQ(ReadBytes(target), old) << "the old archive is byte-identical";
        }
        EXPECT_EQ(ListTree(disk.Path()), before) << "no temporary or partial file";
    }
}

// Calls act on the first progress call: a second writer that finishes while the first is
// still packing.
class CRival : public IZip
{
public:
    explicit CRival(std::function<void()> act) : m_act(std::move(act)) {}

    int OnProgress(double /*percent*/) override
    {
        // The exchange empties m_act before the call, so the action runs once, even if it were to
        // cause another progress call on this object.
        if (m_act)
            std::exchange(m_act, nullptr)();
        // Never cancels: the outer pack has to run on to its end and meet the archive that
        // appeared meanwhile.
        return 0;
    }

private:
    std::function<void()> m_act;
};

// Two Gets into one new archive: the one that finishes first writes it; the other replaces
// it only when replacing is allowed, never when the user was told the name is free.
TEST_F(ZipArchive, AnArchiveThatAppearsWhilePackingIsReplacedOnlyWhenAllowed)
{
    struct SCase
    {
        const char* what;
        EReplace replace;
        int result;
    };
    // Both cases start with a free name; they differ only in what the later writer may do once the
    // name is taken.
    const SCase cases[] = {
        {"replacing refused", EReplace::eRefused, CArchive::s_kFailed},
        {"replacing allowed", EReplace::eAllowed, CArchive::s_kDone},
    };
    AddFile("Kit 000.kxrk", Pattern(2000, 1));
    CScratchDir rivalSrc;
    // The same name and size as the file of the second writer, with another seed, so only the
    // bytes tell whose archive survived.
    WriteBytes(rivalSrc.Sub("Kit 000.kxrk"), Pattern(2000, 7));
    wxArrayString rivalFiles;
    rivalFiles.Add(Wx(rivalSrc.Sub("Kit 000.kxrk")));
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Removes the archive of the case before. The name must be free when the second writer
        // starts, or refusing would not depend on the rival.
        fs::remove(ArchivePath());
        Bytes rivalArchive;
        // Runs inside the first progress call of the second writer: a complete archive appears at
        // the target after that writer has started and before it finishes.
        CRival rival(
            [&]
            {
                CArchive first(Wx(ArchivePath()), m_quiet);
                EXPECT_EQ(first.Zip(rivalFiles, Wx(rivalSrc.Path()), EReplace::eRefused),
                          CArchive::s_kDone);
                // Kept for the comparison below, since the second writer may replace the file
                // afterwards.
                rivalArchive = ReadBytes(ArchivePath());
            });
        CArchive second(Wx(ArchivePath()), rival);
        EXPECT_EQ(second.Zip(m_files, Wx(m_src.Path()), c.replace), c.result);
        // Stays empty if the progress call never came, in which case the checks below would prove
        // nothing.
        ASSERT_FALSE(rivalArchive.empty()) << "the first writer ran";

        const Bytes archive = ReadBytes(ArchivePath());
        std::vector<Oskel::Zip::SMemoryEntry> entries;
        ASSERT_EQ(Oskel::Zip::UnzipInMemory(archive.data(), archive.size(),
                                            CArchive::s_kMaxEntrySize, CArchive::s_kMaxTotalSize,
                                            entries),
                  "");
        ASSERT_EQ(entries.size(), 1u);
        if (c.replace == EReplace::eRefused)
        {
            EXPECT_EQ(second.GetErrorString(), Wx(ArchivePath()) + " already exists");
            EXPECT_EQ(archive, rivalArchive) << "the first writer's archive is intact";
        }
        else
        {
            EXPECT_EQ(entries[0].data, Pattern(2000, 1)) << "the second writer's archive";
        }
        // The writer that lost must not leave its unfinished or refused archive beside the target.
        EXPECT_EQ(ListTree(m_work.Path()), std::vector<std::string>{"bank.kxr_kitbank"});
    }
}

// The check before a Get refuses what would make Zip fail at its end, leaves no file behind,
// and accepts what Zip then writes.
TEST_F(ZipArchive, TargetCheckRefusesWhatZipWouldFailOn)
{
    AddFile("Kit 000.kxrk", Pattern(288, 1));
    const std::string existing = m_work.Sub("old.kxr_kitbank");
    WriteBytes(existing, Pattern(100, 2));
    fs::create_directories(m_work.Sub("folder"));

    // A folder nobody may write in: read-only mounted for root (who passes any permission),
    // without write permission otherwise.
    std::unique_ptr<CTmpfs> readOnly;
    // Stays empty when no such folder can be made, and the row that needs it is then left out.
    std::string locked;
    std::string lockedReason;
    // Root may write regardless of permission bits, so removing the write permission would refuse
    // nothing.
    if (::geteuid() == 0)
    {
        readOnly = std::make_unique<CTmpfs>(64 * 1024);
        if (readOnly->RemountReadOnly())
        {
            locked = readOnly->Path();
            lockedReason = "Read-only file system";
        }
    }
    else
    {
        locked = m_work.Sub("locked");
        fs::create_directories(locked);
        // Replaces all permission bits: the folder can still be listed and entered, but no file
        // can be created in it.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        lockedReason = "Permission denied";
    }

    struct SCase
    {
        const char* what;
        std::string path;
        EReplace replace;
        std::string why; // empty when the check accepts the path
    };
    const std::string missing = m_work.Sub("missing");
    // The order counts, as each accepted row is really packed: "replacing allowed" overwrites the
    // old file, which then still exists for the row that refuses it.
    std::vector<SCase> cases = {
        {"new file", m_work.Sub("new.kxr_kitbank"), EReplace::eRefused, ""},
        {"existing file, replacing allowed", existing, EReplace::eAllowed, ""},
        {"existing file, replacing refused", existing, EReplace::eRefused,
         existing + " already exists"},
        {"missing folder", missing + "/new.kxr_kitbank", EReplace::eAllowed,
         missing + " does not exist"},
        {"a file where the folder should be", existing + "/new.kxr_kitbank", EReplace::eAllowed,
         existing + " is not a folder"},
        {"a folder as the target", m_work.Sub("folder"), EReplace::eAllowed,
         m_work.Sub("folder") + " is a folder"},
    };
    // The name is empty only on the root path, where readOnly has been created, so the else branch
    // can ask it for the reason.
    if (!locked.empty())
        cases.push_back({"folder without write access", locked + "/new.kxr_kitbank",
                         EReplace::eAllowed, "cannot write in " + locked + ": " + lockedReason});
    else
        std::cout << "[ SKIPPED  ] the folder without write access: " << readOnly->Why() << "\n";
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Taken for each row, because Zip at the end of an accepted row changes the folder.
        const std::vector<std::string> before = ListTree(m_work.Path());
        // A leftover text shows whether the check clears the reason when it accepts a path.
        wxString why = "stale";
        EXPECT_EQ(Oskel::Zip::CheckArchiveTarget(Wx(c.path), c.replace, why), c.why.empty());
        EXPECT_EQ(why, Wx(c.why));
        EXPECT_EQ(ListTree(m_work.Path()), before) << "the probe file is gone";

        CArchive archive(Wx(c.path), m_quiet);
        // Same path and same replace mode as the check, so the two have to agree in each row.
        EXPECT_EQ(archive.Zip(m_files, Wx(m_src.Path()), c.replace),
                  c.why.empty() ? CArchive::s_kDone : CArchive::s_kFailed);
    }
    // A backup folder as users type it, with a trailing separator.
    wxString why;
    EXPECT_TRUE(Oskel::FileSystem::CheckWritableFolder(Wx(m_work.Path() + "/"), why)) << why;
    if (!locked.empty())
    {
        EXPECT_FALSE(Oskel::FileSystem::CheckWritableFolder(Wx(locked), why));
    }
}

TEST_F(ZipArchive, CancelWhileUnpackingStopsAfterTheCurrentChunk)
{
    AddFile("Kit 000.kxrk", Pattern(248, 1));
    AddFile("Kit 001.kxrk", Pattern(248, 2));
    ASSERT_EQ(Pack(m_quiet), CArchive::s_kDone);
    // Each file of 248 bytes is written in one go, so the cancel on the first call comes when the
    // first file is complete. It stays, and the second is never started.
    CProgress cancel(1);
    const std::string dest = m_work.Sub("dest");
    EXPECT_EQ(Unpack(cancel, ArchivePath(), dest), CArchive::s_kCancelled);
    EXPECT_EQ(ListTree(dest), std::vector<std::string>{"Kit 000.kxrk"});
}

TEST_F(ZipArchive, ArchivesOfOtherToolsUnpackWithTheirDosTimes)
{
    // Deflated entries without our extra byte; 13 seconds is stored as 12.
    const std::string byPython = m_work.Sub("python.zip");
    // Python writes no extra byte here, so the times have to come from the DOS fields alone.
    ASSERT_EQ(
        RunCommand("python3 -c \"import sys, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                   "z.writestr(zipfile.ZipInfo('Kit 000.kxrk', (2021, 3, 17, 10, 11, 13)),"
                   " bytes(range(256)) * 40, zipfile.ZIP_DEFLATED)\n"
                   "z.writestr(zipfile.ZipInfo('sub/Kit 001.kxrk', (2021, 3, 17, 10, 11, 14)),"
                   " b'', zipfile.ZIP_DEFLATED)\n"
                   "z.close()\" '" +
                   byPython + "'"),
        0);
    const std::string dest = m_work.Sub("dest");
    ASSERT_EQ(Unpack(m_quiet, byPython, dest), CArchive::s_kDone);
    // The 256 byte values repeated 40 times, 10240 bytes in all, as the Python command writes
    // them.
    Bytes expected;
    for (int r = 0; r < 40; ++r)
        for (int b = 0; b < 256; ++b)
            expected.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(ReadBytes(dest + "/Kit 000.kxrk"), expected);
    EXPECT_TRUE(ReadBytes(dest + "/sub/Kit 001.kxrk").empty());
    // DOS times carry no time zone and are read as local time, which is also what this wxDateTime
    // constructor takes.
    EXPECT_EQ(MTimeSeconds(dest + "/Kit 000.kxrk"),
              wxDateTime(17, wxDateTime::Mar, 2021, 10, 11, 12).GetTicks());
    EXPECT_EQ(MTimeSeconds(dest + "/sub/Kit 001.kxrk"),
              wxDateTime(17, wxDateTime::Mar, 2021, 10, 11, 14).GetTicks());

    // The command-line zip tool adds extra fields of its own.
    AddFile("Kit 005.kxrk", Pattern(5000, 5), 1600000000);
    const std::string byZip = m_work.Sub("zip-tool.zip");
    // Changing the folder first makes the tool store the bare file name without a path.
    ASSERT_EQ(RunCommand("cd '" + m_src.Path() + "' && zip -q -9 '" + byZip + "' 'Kit 005.kxrk'"),
              0);
    const std::string dest2 = m_work.Sub("dest2");
    ASSERT_EQ(Unpack(m_quiet, byZip, dest2), CArchive::s_kDone);
    EXPECT_EQ(ReadBytes(dest2 + "/Kit 005.kxrk"), Pattern(5000, 5));
    EXPECT_EQ(MTimeSeconds(dest2 + "/Kit 005.kxrk"), 1600000000);
}

TEST_F(ZipArchive, ExtraByteDecidesWhetherASecondIsAdded)
{
    struct SCase
    {
        const char* what;
        wxDateTime modified;
        const char* extra;
    };
    // The half second in the last row cannot be stored: 8:00:10.5 becomes 10 with the byte "1",
    // which reads back as 11.
    const SCase cases[] = {
        {"even second", wxDateTime(1, wxDateTime::Feb, 2022, 8, 0, 10), "0"},
        {"odd second", wxDateTime(1, wxDateTime::Feb, 2022, 8, 0, 11), "1"},
        {"fraction of a second", wxDateTime(1, wxDateTime::Feb, 2022, 8, 0, 10, 500), "1"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        wxZipEntry entry("x", c.modified);
        // Works on an entry that already has its time: the call compares what the entry can hold
        // with the real time and sets the extra byte.
        EXPECT_TRUE(Oskel::Zip::FixZipEntryModDate(&entry, c.modified));
        EXPECT_EQ(std::string(entry.GetExtra(), entry.GetExtraLen()), c.extra);
    }

    // Only exactly one byte "1" adds a second.
    const wxDateTime stored(1, wxDateTime::Feb, 2022, 8, 0, 10);
    // The row "11" holds the right character twice and still adds nothing, so foreign extra data
    // is not taken for the marker by its first byte.
    const struct
    {
        std::string extra;
        int addedSeconds;
    } reads[] = {{"1", 1}, {"0", 0}, {"", 0}, {"11", 0}, {"2", 0}};
    for (const auto& r : reads)
    {
        SCOPED_TRACE("extra '" + r.extra + "'");
        wxZipEntry entry("x", stored);
        entry.SetExtra(r.extra.data(), r.extra.size());
        wxDateTime read;
        EXPECT_TRUE(Oskel::Zip::GetZipEntryModDate(&entry, read));
        EXPECT_EQ(read, stored + wxTimeSpan::Seconds(r.addedSeconds));
    }
}

// A link planted in the destination folder must not redirect an entry outside it.
TEST_F(ZipArchive, LinksInTheDestinationAreNotWrittenThrough)
{
    AddFile("Kit 000.kxrk", Pattern(248, 1));
    AddFile("sub/Kit 001.kxrk", Pattern(248, 2));
    ASSERT_EQ(Pack(m_quiet), CArchive::s_kDone);

    const std::string outside = m_work.Sub("outside");
    fs::create_directories(outside);
    WriteBytes(outside + "/target", Pattern(3, 3));
    // The two places where a link can stand: instead of the file itself, and instead of a folder
    // on the way to it.
    for (const char* link : {"Kit 000.kxrk", "sub"})
    {
        SCOPED_TRACE(link);
        const std::string dest = m_work.Sub(std::string("dest-") + link);
        fs::create_directories(dest);
        // The first link points to an existing file whose content would be overwritten, the second
        // to a folder in which a new file would appear.
        fs::create_symlink(std::string(link) == "sub" ? outside : outside + "/target",
                           dest + "/" + link);
        EXPECT_EQ(Unpack(m_quiet, ArchivePath(), dest), CArchive::s_kFailed);
        EXPECT_EQ(ListTree(outside), std::vector<std::string>{"target"});
        // The listing alone would miss a file that was overwritten in place, so its bytes are
        // compared too.
        EXPECT_EQ(ReadBytes(outside + "/target"), Pattern(3, 3));
    }
}

// Crafted and damaged archives: each is refused, and nothing appears outside the folder it
// is unpacked into. The archives come from hostile_zips.py.
// Keeps every message sent to the toolkit's log while it is installed. In the program the log
// target of the GUI would show each one in a window of its own.
class CLogRecorder : public wxLog
{
public:
    // SetActiveTarget returns the target used so far without deleting it; the destructor puts it
    // back, so recorders have to end in the reverse order of their creation.
    CLogRecorder() : m_pPrevious(wxLog::SetActiveTarget(this)) {}
    ~CLogRecorder() override { wxLog::SetActiveTarget(m_pPrevious); }
    CLogRecorder(const CLogRecorder&) = delete;
    CLogRecorder& operator=(const CLogRecorder&) = delete;

    std::vector<std::string> m_messages;

protected:
    // Overrides the last step of wxLog, which gets the finished text; nothing is passed on to the
    // previous target.
    void DoLogTextAtLevel(wxLogLevel /*level*/, const wxString& text) override
    {
        m_messages.push_back(text.ToStdString());
    }

private:
    // Not owned, only kept to be reinstated.
    wxLog* m_pPrevious;
};

// Regression: a damaged archive made the toolkit log its own zip errors ("bad crc"), which
// the program showed in a log window on top of its own error box. Refusals are silent.
TEST(ZipArchiveHostile, CraftedArchivesAreRefusedWithNothingWrittenOutside)
{
    struct SCase
    {
        const char* file;
        const char* what;
    };
    const SCase cases[] = {
        {"parent", "../x"},
        {"nested-parent", "a/../../x"},
        {"absolute", "absolute name into the sandbox"},
        {"double-slash", "//absolute name"},
        {"dot-parent", "./../x"},
        {"drive-backslash", "C:\\x"},
        {"drive-relative", "C:x"},
        {"backslash-parent", "..\\..\\x"},
        {"parent-only", ".."},
        {"empty-name", "empty name"},
        {"nul-in-name", "a NUL inside the name hides ../../x"},
        {"name-64k", "a name of 65535 bytes"},
        {"duplicate", "two entries named x"},
        {"local-name-differs", "central x, local ../x"},
        {"symlink", "entry marked as a symbolic link"},
        {"fifo", "entry marked as a FIFO"},
        {"size-more-than-stored", "sizes claim more bytes than stored"},
        {"size-fewer-than-stored", "sizes claim fewer bytes than stored"},
        {"central-size-lies", "central size differs from the local one"},
        {"deflated-size-lies", "deflated entry inflates beyond its size"},
        {"bad-crc", "data does not match its CRC"},
        {"overlapping", "an entry inside another entry's data"},
        {"encrypted", "encrypted entry"},
        {"offset-outside", "local header beyond the end of the file"},
        {"truncated", "archive cut short"},
        {"bomb", "an entry that expands to 64 MiB from 64 KiB"},
        {"bomb-small-claim", "an entry that claims 1000 bytes and expands to 64 MiB"},
        {"garbage", "end record pointing nowhere"},
    };

    CScratchDir sandbox;
    const std::string zips = sandbox.Sub("zips");
    // KETTRO_HOSTILE_ZIPS expands to a string literal that joins its neighbours. The script gets
    // the folder for the archives and the sandbox path.
    ASSERT_EQ(
        RunCommand("python3 '" KETTRO_HOSTILE_ZIPS "' '" + zips + "' '" + sandbox.Path() + "'"), 0);
    const std::string parent = sandbox.Sub("out");
    const std::string dest = parent + "/dest";
    // Only the parent is created before the listing; dest itself is left to UnZip, and what
    // appears there is filtered out below.
    fs::create_directories(parent);
    const std::vector<std::string> before = ListTree(sandbox.Path());

    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + ": " + c.what);
        const std::string archive = zips + "/" + c.file + ".zip";
        ASSERT_TRUE(Exists(archive));
        CProgress progress;
        CArchive unpacker(wxString::FromUTF8(archive), progress);
        // Installed just before unpacking and removed at the end of each pass, so messages belong
        // to a single archive.
        CLogRecorder log;
        EXPECT_EQ(unpacker.UnZip(wxString::FromUTF8(dest)), CArchive::s_kFailed);
        const auto bytes = ReadBytes(archive);
        std::vector<Oskel::Zip::SMemoryEntry> inMemory;
        // The in-memory reader has to refuse the same archives, with a reason, and hand back no
        // entries, not even those read before the bad one.
        EXPECT_NE(Oskel::Zip::UnzipInMemory(bytes.data(), bytes.size(), CArchive::s_kMaxEntrySize,
                                            CArchive::s_kMaxTotalSize, inMemory),
                  "");
        EXPECT_TRUE(inMemory.empty());
        // Makes the log release anything it still holds back, so a late message is not missed.
        wxLog::FlushActive();
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(log.m_messages.empty()) << log.m_messages.front();

        std::vector<std::string> after = ListTree(sandbox.Path());
        // Entries unpacked before the bad one may remain in dest. rfind with position 0 tests for
        // the prefix, and remove_if keeps the order, so the rest can be compared directly.
        after.erase(std::remove_if(after.begin(), after.end(),
                                   [](const std::string& p)
                                   { return p.rfind("out/dest", 0) == 0; }),
                    after.end());
        EXPECT_EQ(after, before);
        std::uintmax_t written = 0;
        std::error_code ignored;
        // An archive refused early may leave no dest at all; with the error code given, the
        // iterator is then empty instead of throwing.
        for (const auto& entry : fs::recursive_directory_iterator(dest, ignored))
            written += entry.is_regular_file() ? entry.file_size() : 0;
        // The expanding archives matter here: writing has to stop at the limit even where the
        // claimed size is small.
        EXPECT_LE(written, CArchive::s_kMaxEntrySize) << "never more than the limit is written";
        // Each archive starts without a destination, so the bytes counted above belong to it
        // alone.
        fs::remove_all(dest);
    }
}

} // namespace
