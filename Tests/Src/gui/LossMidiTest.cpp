// The moments users lose things: the instrument goes away while the window has a dialog or a
// question open, or while a transfer runs (the safety copy, sending, the read-back, a backup, an
// undo), and while kettro-cli runs a command; a Get onto a full disk; two programs on one port
// pair, writing one new file. Each must end with the program alive, the right words, nothing
// half written or silently lost, and the next transfer working. The test command runs these
// under the sanitizers too.
#include "FrameFixture.h"

#include "BankFiles.h"
#include "ChildProcess.h"
#include "SafetyCopy.h"
#include "Tmpfs.h"

#include <wx/datetime.h>

#include <dirent.h>

#include <algorithm>

#include <fstream>
#include <iterator>

namespace
{
using namespace Kettro::Test;
using namespace std::chrono_literals;

const auto& g_jack = UseJackServer("kettro-loss", 1024);
const auto* const g_env = UseFrameApp();

const char* const kNotConnected = "Not connected to the drum: nothing was fetched or sent";

// A kit archive of the programs for the given slots of a bank, as the program writes them.
bool MakeKitArchive(const std::string& path, unsigned bank, unsigned first, unsigned count)
{
    std::vector<std::pair<std::string, Bytes>> files;
    for (unsigned entry = first; entry < first + count; ++entry)
    {
        Bytes body(120);
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<unsigned char>((std::size_t{entry} * 3 + i) & 0x7F);
        char name[32];
        std::snprintf(name, sizeof name, "Kit %03u.kxrk", entry);
        files.emplace_back(name, MakeBin({"kxrk", bank, entry, 1, body}));
    }
    return MakeZip(path, files);
}

// A table row's name as a test name: its letters and digits.
template <class TCase> std::string CaseName(const ::testing::TestParamInfo<TCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str()))
    {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A full disk: a 64 KiB file system of the test's own with a bank archive on it and a few
// blocks left free, too few for the new archive.
struct SFullDisk
{
    SFullDisk() : fs(std::size_t{64} * 1024)
    {
        if (!fs.IsMounted())
            return;
        ready = MakeKitArchive(archive, 0, 0, 3) && fs.Fill(fs.Sub("filler"), 2048);
        before = ReadAll(archive);
    }
    CTmpfs fs;
    std::string archive = fs.Sub("bank.kxr_kitbank");
    std::string before;
    bool ready = false;
};

// The stand-in keeps its banks in a folder, so that they are still there when it comes back.
class WindowLossTest : public CFrameFixture
{
protected:
    void Configure(Sim::SOptions& options) override
    {
        options.strStateDir = MakeFolder("stand-in-state").ToStdString();
    }

    void SetUp() override
    {
        CFrameFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (unsigned entry = 0; entry < 40; ++entry)
        {
            Sim::SProgram program{1, Bytes(200)};
            for (size_t i = 0; i < program.data.size(); ++i)
                program.data[i] = static_cast<unsigned char>((entry + i) & 0x7F);
            m_pSim->GetInstrument().SetProgram(Sim::EKind::eKit, 0, entry, program);
        }
    }

    // The instrument is back and a plain Get of kit bank A works again.
    void ExpectTheNextGetWorks()
    {
        ASSERT_TRUE(Replug()) << Status();
        const wxString file = m_strFolder + "/after.kxr_kitbank";
        CDialogAnswerer answerer(*m_frame, Confirm,
                                 [&](CDialogBase& dialog)
                                 {
                                     dialog.SetBank(0);
                                     dialog.SetFile(file);
                                 });
        Command(wxEVT_MENU, "ID_MENUITEM_PERF_BANK_UPLOAD");
        unsigned programs = 0;
        for (unsigned entry = 0; entry < 50; ++entry)
            programs += m_pSim->GetInstrument().GetProgram(Sim::EKind::eKit, 0, entry) ? 1 : 0;
        const wxString stored = wxString::Format("%u Kits stored in bank archive.", programs);
        EXPECT_TRUE(PumpUntil([&] { return Status() == stored; }, 30s)) << Status();
        EXPECT_TRUE(wxFileName::FileExists(file));
    }
};

// A Get onto a full disk fails with the reason, and leaves the archive it would have replaced
// whole and nothing beside it.
TEST_F(WindowLossTest, AGetOntoAFullDiskFailsCleanlyAndKeepsTheOldArchive)
{
    SFullDisk disk;
    if (!disk.fs.IsMounted())
        GTEST_SKIP() << disk.fs.Why();
    ASSERT_TRUE(disk.ready) << disk.fs.Why();
    wxString box;
    CDialogAnswerer answerer(
        *m_frame,
        [&](const SShown& s)
        {
            if (s.kind == "box")
                box = s.message;
            return Confirm(s);
        },
        [&](CDialogBase& dialog)
        {
            dialog.SetBank(0);
            dialog.SetFile(disk.archive);
        });
    Command(wxEVT_MENU, "ID_MENUITEM_PERF_BANK_UPLOAD");
    ASSERT_TRUE(PumpUntil([&] { return !box.empty(); }, 30s)) << Status();
    EXPECT_TRUE(Status().StartsWith("Get Bank failed")) << Status();
    EXPECT_TRUE(box.Contains("the disk is full")) << box;
    EXPECT_EQ(ReadAll(disk.archive), disk.before);
    EXPECT_EQ(Listing(disk.fs.Path()), (std::vector<std::string>{"bank.kxr_kitbank", "filler"}));
    EXPECT_TRUE(m_frame->FindWindow(XRCID("ID_TOOL_PERF_BANK_UPLOAD"))->IsEnabled());
}

// Where the instrument goes, and what the window says afterwards.
struct SWindowCase
{
    const char* name;
    const char* command;  // the menu item that starts it
    const char* dialog;   // unplugged while this dialog is open ("get", "send", a box's words)
    const char* transfer; // or once the status starts with this
    const char* status;   // the status afterwards starts with this
    const char* left;     // and ends with what the operation left ("": it depends on timing)
};

void PrintTo(const SWindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class WindowGoneTest : public WindowLossTest, public ::testing::WithParamInterface<SWindowCase>
{
};

TEST_P(WindowGoneTest, TheWindowLivesSaysWhatHappenedAndTheNextGetWorks)
{
    const SWindowCase& c = GetParam();
    // A Send of 40 kits into bank B, with the safety copy and the read-back (the boxes start on),
    // which leaves ten slots out; a backup into a folder of its own; an undo from a safety copy.
    const wxString archive = m_strFolder + "/forty.kxr_kitbank";
    ASSERT_TRUE(MakeKitArchive(archive.ToStdString(), 1, 0, 40));
    const wxString backups = MakeFolder("backups");
    const wxString safety = Safety::GetDefaultDir();
    ASSERT_TRUE(wxFileName::Mkdir(safety, 0700, wxPATH_MKDIR_FULL));
    const wxString copy =
        safety + "/" + Safety::GetFileName(Bank::eKit, 1, wxDateTime::Now() - wxTimeSpan::Hour());
    ASSERT_TRUE(MakeKitArchive(copy.ToStdString(), 1, 0, 50));

    const wxString got = m_strFolder + "/got.kxr_kitbank";
    {
        bool unplugged = false;
        CDialogAnswerer answerer(
            *m_frame,
            [&](const SShown& s)
            {
                const bool here =
                    *c.dialog != '\0' &&
                    (s.kind == c.dialog || (s.kind == "box" && s.message.Contains(c.dialog)));
                if (here && !unplugged)
                    unplugged = Unplug();
                if (s.kind == "box")
                    return s.message.Contains("Send the") ? int(wxID_YES) : int(wxID_OK);
                return s.kind == "get" || s.kind == "send" ? 0 : int(wxID_OK);
            },
            [&](CDialogBase& dialog)
            {
                dialog.SetBank(1);
                dialog.SetFile(wxString(c.command).Contains("UPLOAD") ? got : archive);
            });
        // The folder chooser is the desktop's own: the backup starts where it would return.
        if (wxString(c.command) == "ID_MENUITEM_BACKUP_ALL")
            m_frame->BackUpInto(backups);
        else
            Command(wxEVT_MENU, c.command);
        if (*c.transfer != '\0')
        {
            ASSERT_TRUE(PumpUntil([&] { return Status().StartsWith(c.transfer); }, 30s))
                << Status();
            unplugged = Unplug();
        }
        ASSERT_TRUE(unplugged) << "the instrument went at the right moment";
        ASSERT_TRUE(PumpUntil([&] { return Status().StartsWith(c.status); }, 10s)) << Status();
        PumpFor(300ms);
        EXPECT_TRUE(Status().StartsWith(c.status)) << Status();
        EXPECT_TRUE(Status().EndsWith(c.left)) << Status();
        EXPECT_EQ(Connected(), "Disconnected");
        EXPECT_FALSE(wxFileName::FileExists(got)) << "nothing half fetched is kept";
        for (const char* command : {"ID_TOOL_PERF_BANK_UPLOAD", "ID_TOOL_PERF_BANK_DOWNLOAD"})
            EXPECT_FALSE(m_frame->FindWindow(XRCID(command))->IsEnabled()) << command;
    }
    ExpectTheNextGetWorks();
}

#define GONE "failed: The drum stopped answering or was unplugged (MIDI ports gone: in "
const SWindowCase kWindowCases[] = {
    {"the Get dialog", "ID_MENUITEM_PERF_BANK_UPLOAD", "get", "", kNotConnected, ""},
    {"the Send dialog", "ID_MENUITEM_PERF_BANK_DOWNLOAD", "send", "", kNotConnected, ""},
    {"the question about slots left out", "ID_MENUITEM_PERF_BANK_DOWNLOAD", "Send the", "",
     kNotConnected, ""},
    {"the safety copy", "ID_MENUITEM_PERF_BANK_DOWNLOAD", "", "Keeping a safety copy",
     "Send Bank " GONE, "connected, then try again. Nothing was sent."},
    {"sending", "ID_MENUITEM_PERF_BANK_DOWNLOAD", "", "Sending to", "Send Bank " GONE, ""},
    {"the read-back", "ID_MENUITEM_PERF_BANK_DOWNLOAD", "", "Verifying", "Send Bank " GONE,
     "Bank B may now be partly written: send it again, or restore its safety copy."},
    {"a backup", "ID_MENUITEM_BACKUP_ALL", "", "Getting Kit Bank B", "Back Up All Banks " GONE, ""},
    {"the undo question", "ID_MENUITEM_UNDO_SEND", "back to", "", kNotConnected, ""},
    {"an undo", "ID_MENUITEM_UNDO_SEND", "", "Sending to", "Undo Last Send " GONE, ""},
};
#undef GONE
INSTANTIATE_TEST_SUITE_P(Moments, WindowGoneTest, ::testing::ValuesIn(kWindowCases),
                         CaseName<SWindowCase>);

// kettro-cli: the instrument goes while a command runs. The command ends at once (not after
// its reply time-outs) with "no instrument" (3), names the missing port, and writes no archive.
struct SCliCase
{
    const char* name;
    std::vector<std::string> args; // after the ports; FILE stands for the archive
    const char* left; // what the message says the command left ("": it depends on timing)
};

void PrintTo(const SCliCase& c, std::ostream* out)
{
    *out << c.name;
}

class CliGoneTest : public ::testing::TestWithParam<SCliCase>
{
};

TEST_P(CliGoneTest, TheCommandEndsAtOnceAsNoInstrumentAndWritesNothing)
{
    const SCliCase& c = GetParam();
    CScratchDir scratch;
    Sim::SOptions options;
    options.strName = UniqueName("Kettro");
    options.strApi = "jack";
    auto sim = std::make_unique<Sim::CSimulator>(options);
    std::string error;
    ASSERT_TRUE(sim->Open(&error)) << error;
    const std::string archive = scratch / "bank.kxr_kitbank";
    if (c.args[0] != "get")
    {
        ASSERT_TRUE(MakeKitArchive(archive, 0, 0, 50));
    }
    std::vector<std::string> argv = {KETTRO_CLI_EXE, "--in", sim->GetOutputPortName(), "--out",
                                     sim->GetInputPortName()};
    for (const std::string& arg : c.args)
        argv.push_back(arg == "FILE" ? archive : arg == "DIR" ? scratch / "backup" : arg);
    CChildProcess::SOptions child;
    child.strLog = scratch / "cli.log";
    CChildProcess cli(argv, child);

    // Once the first programs went over the wire, the instrument goes.
    ASSERT_TRUE(PumpUntil([&] { return sim->GetInstrument().GetRequestCnt() >= 6; }, 20s));
    sim.reset();
    const auto gone = std::chrono::steady_clock::now();
    const std::optional<int> status = cli.Wait(20s);
    ASSERT_TRUE(status.has_value());
    std::ifstream log(scratch / "cli.log");
    const std::string text{std::istreambuf_iterator<char>(log), {}};
    EXPECT_EQ(*status, 3) << text;
    EXPECT_LT(std::chrono::steady_clock::now() - gone, 4s) << "not after the reply time-outs";
    EXPECT_NE(text.find("The drum stopped answering or was unplugged (MIDI ports gone: in \""),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    EXPECT_NE(text.find(c.left), std::string::npos) << text;
    if (c.args[0] == "get")
    {
        EXPECT_FALSE(wxFileName::FileExists(archive));
    }
}

const SCliCase kCliCases[] = {
    {"get", {"get", "kit", "A", "FILE"}, "then try again. No archive was written.\n"},
    {"send", {"send", "kit", "FILE", "B"}, ""},
    {"send with its safety copy", {"send", "kit", "FILE", "B", "--safety-copy", "--verify"}, ""},
    // The fetch a comparison makes is no archive of the user's.
    {"verify", {"verify", "kit", "FILE", "A"}, "then try again.\n"},
    {"backup", {"backup", "DIR"}, "then try again. 0 banks backed up to"},
};
INSTANTIATE_TEST_SUITE_P(Commands, CliGoneTest, ::testing::ValuesIn(kCliCases), CaseName<SCliCase>);

// A stand-in and kettro-cli runs against it, for the command line's own cases.
class CliLossTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sim::SOptions options;
        options.strName = UniqueName("Kettro");
        options.strApi = "jack";
        sim = std::make_unique<Sim::CSimulator>(options);
        std::string error;
        ASSERT_TRUE(sim->Open(&error)) << error;
    }

    std::unique_ptr<CChildProcess> Start(const std::vector<std::string>& args,
                                         const std::string& log)
    {
        std::vector<std::string> argv = {KETTRO_CLI_EXE, "--in", sim->GetOutputPortName(), "--out",
                                         sim->GetInputPortName()};
        argv.insert(argv.end(), args.begin(), args.end());
        CChildProcess::SOptions child;
        child.strLog = log;
        return std::make_unique<CChildProcess>(argv, child);
    }

    unsigned ProgramsIn(Sim::EKind kind, unsigned bank) const
    {
        unsigned programs = 0;
        for (unsigned entry = 0; entry < 50; ++entry)
            programs += sim->GetInstrument().GetProgram(kind, bank, entry) ? 1 : 0;
        return programs;
    }

    CScratchDir scratch;
    std::unique_ptr<Sim::CSimulator> sim;
};

TEST_F(CliLossTest, AGetOntoAFullDiskFailsCleanlyAndKeepsTheOldArchive)
{
    SFullDisk disk;
    if (!disk.fs.IsMounted())
        GTEST_SKIP() << disk.fs.Why();
    ASSERT_TRUE(disk.ready) << disk.fs.Why();
    const std::string log = scratch / "cli.log";
    auto cli = Start({"get", "kit", "A", disk.archive, "--force"}, log);
    const std::optional<int> status = cli->Wait(60s);
    ASSERT_TRUE(status.has_value());
    const std::string text = ReadAll(log);
    EXPECT_EQ(*status, 1) << text;
    EXPECT_NE(text.find("the disk is full"), std::string::npos) << text;
    EXPECT_EQ(ReadAll(disk.archive), disk.before);
    EXPECT_EQ(Listing(disk.fs.Path()), (std::vector<std::string>{"bank.kxr_kitbank", "filler"}));
}

// Programs on one port pair, started 1.5 s apart: each takes only the answers to its own requests,
// so neither skips a program; of two that write one new file without --force, the later to
// finish fails and leaves the other's archive whole.
TEST_F(CliLossTest, TwoProgramsOnOnePortPairNeitherSkipNorOverwrite)
{
    const unsigned programs = ProgramsIn(Sim::EKind::eKit, 0);
    ASSERT_GT(programs, 0u);
    const std::string shared = scratch / "shared.kxr_kitbank";
    const std::string own = scratch / "own.kxr_kitbank";
    auto first = Start({"get", "kit", "A", shared}, scratch / "first.log");
    PumpFor(1500ms);
    auto second = Start({"get", "kit", "A", shared}, scratch / "second.log");
    PumpFor(1500ms);
    auto third = Start({"get", "kit", "A", own}, scratch / "third.log");
    const std::optional<int> a = first->Wait(120s);
    const std::optional<int> b = second->Wait(120s);
    const std::optional<int> c = third->Wait(120s);
    ASSERT_TRUE(a && b && c);
    const std::string logs = ReadAll(scratch / "first.log") + ReadAll(scratch / "second.log") +
                             ReadAll(scratch / "third.log");
    EXPECT_EQ(*c, 0) << logs;
    EXPECT_EQ(std::min(*a, *b), 0) << logs;
    EXPECT_EQ(std::max(*a, *b), 1) << logs;
    EXPECT_NE(logs.find("already exists"), std::string::npos) << logs;
    const wxString stored = wxString::Format("%u Kits stored in bank archive.", programs);
    EXPECT_NE(logs.find(stored.ToStdString()), std::string::npos) << logs;
    for (const std::string& path : {shared, own})
    {
        const Bank::SArchive archive = Bank::ReadArchive(path);
        ASSERT_TRUE(archive.bOk) << path << ": " << archive.strError;
        EXPECT_EQ(archive.programs.size(), programs) << path;
    }
    EXPECT_EQ(Listing(scratch.Path()).size(), 5u) << "two archives and three logs, nothing else";
}
} // namespace
