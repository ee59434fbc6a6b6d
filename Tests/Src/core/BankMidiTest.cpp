// Get and Send of whole banks against the stand-in instrument on a private JACK server, with
// the window's side recorded: status lines, boxes, progress, busy and ready.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "BankArchive.h"
#include "Manager.h"
#include "Texts.h"
#include "Product.h"
#include "RecordingProgress.h"
#include "BankFiles.h"
#include "SimLink.h"
#include "JackServer.h"
#include "ScratchDir.h"
#include "WxTest.h"

namespace fs = std::filesystem;

namespace
{

using namespace Kettro::Test;
using namespace std::chrono_literals;

using Sim::EKind;
using Sim::SProgram;

const auto& g_jack = UseJackServer("kettro-clients", 1024);
const auto& g_wx = UseWx();

// A whole bank transfer takes 50 requests of at least 100 ms each.
constexpr std::chrono::milliseconds kBankMs{30000};
// The reply time-out in these tests: the stand-in answers in milliseconds, so a shorter one
// keeps the tests of lost answers short without making a slow answer look lost.
constexpr unsigned kReplyMs = 2000;

// The stand-in's software build: eight kit banks.
const Product::SModel kModel{129};

// Everything one transfer needs, built in this order and torn down in reverse.
struct SRig
{
    explicit SRig(Sim::SOptions options = {})
        : link(std::move(options)), manager(link.GetPort(), progress, kModel)
    {
        manager.GetProgDump().SetReplyTimeout(kReplyMs);
    }

    bool WaitReady(int count = 1, std::chrono::milliseconds ms = kBankMs)
    {
        return loop.RunUntil([&] { return progress.ready >= count; }, ms);
    }

    SProgram Program(EKind kind, unsigned bank, unsigned entry)
    {
        return link.GetInstrument().GetProgram(kind, bank, entry).value_or(SProgram{});
    }

    // Each program of the archive is the instrument's program of its slot, and every filled
    // slot is in it.
    void ExpectArchiveHoldsBank(const std::string& archive, EKind kind, unsigned bank)
    {
        std::vector<std::pair<std::string, Bytes>> files;
        ASSERT_TRUE(ReadZip(archive, &files));
        unsigned filled = 0;
        for (unsigned entry = 0; entry < 50; ++entry)
            filled += link.GetInstrument().GetProgram(kind, bank, entry) ? 1 : 0;
        EXPECT_EQ(files.size(), filled);
        for (const auto& [name, bytes] : files)
        {
            SCOPED_TRACE(name);
            SBinFile bin;
            std::string error;
            ASSERT_TRUE(ParseBin(bytes, &bin, &error)) << error;
            const SProgram program = Program(kind, bank, bin.entry);
            EXPECT_EQ(bin.body, program.data) << "slot " << bin.entry;
            EXPECT_EQ(bin.version, program.nVersion);
            char expected[32];
            std::snprintf(expected, sizeof(expected), "%s %03u.%s",
                          kind == EKind::eKit ? "Kit" : "Drum", bin.entry,
                          kind == EKind::eKit ? "kxrk" : "kxrd");
            EXPECT_EQ(name, expected);
        }
    }

    void FillBank(EKind kind, unsigned bank, unsigned size, const std::vector<unsigned>& empty = {})
    {
        for (unsigned entry = 0; entry < 50; ++entry)
        {
            std::optional<SProgram> program;
            if (std::find(empty.begin(), empty.end(), entry) == empty.end())
            {
                program = SProgram{1 + entry % 4, Bytes(size)};
                for (unsigned i = 0; i < size; ++i)
                    program->data[i] = static_cast<unsigned char>((entry * 7 + i) & 0x7F);
            }
            link.GetInstrument().SetProgram(kind, bank, entry, program);
        }
    }

    CEventLoop loop;
    CScratchDir scratch{CScratchDir::eAsTmpDir};
    CRecordingProgress progress;
    CSimLink link;
    CManager manager;
};

std::string KitName(unsigned entry)
{
    char name[32];
    std::snprintf(name, sizeof(name), "Kit %03u.kxrk", entry);
    return name;
}

// The progress a queue of n steps shows after 0 .. n steps have started.
std::vector<float> ProgressOf(unsigned n)
{
    std::vector<float> values;
    for (unsigned started = 0; started <= n; ++started)
        values.push_back(float(unsigned(double(float(started) / float(n)) * 100.0)));
    return values;
}
} // namespace

// The main path: a full kit bank fetched into an archive and sent back into another bank.
TEST(BankMidiTest, GetFullKitBankThenSendItToAnotherBank)
{
    SRig rig;
    ASSERT_TRUE(rig.link.IsOpen());
    rig.FillBank(EKind::eKit, 2, 248);
    const std::string archive = rig.scratch / "MyKits.kxr_kitbank";

    rig.manager.PerfBankUpload(2, archive);
    EXPECT_EQ(rig.manager.GetState(), CManager::ePerfUpload);
    ASSERT_TRUE(rig.WaitReady());

    EXPECT_EQ(rig.progress.statuses,
              (std::vector<std::string>{"Getting Kit Bank...", "50 Kits stored in bank archive."}));
    EXPECT_TRUE(rig.progress.dialogs.empty());
    EXPECT_EQ(rig.progress.busy, 1);
    EXPECT_EQ(rig.progress.ready, 1);
    // 50 fetch steps and the pack step: 0, 1, 3, ... 96, 98, 100.
    EXPECT_EQ(rig.progress.progress, ProgressOf(51));
    EXPECT_EQ(rig.progress.progress[1], 1.0f);
    EXPECT_EQ(rig.progress.progress[26], 50.0f);
    EXPECT_TRUE(WorkDirs().empty()) << "the working folder is gone";
    EXPECT_EQ(rig.manager.GetState(), CManager::eIdle);

    const auto& sent = rig.link.GetPort().sent;
    ASSERT_EQ(sent.size(), 50u);
    for (unsigned entry = 0; entry < 50; ++entry)
    {
        // Kit file query for bank code 0x42 and the entry.
        EXPECT_EQ(Bytes(sent[entry].bytes.begin() + 4, sent[entry].bytes.end() - 2),
                  (Bytes{0x08, 0x05, 0x07, 0x42, static_cast<unsigned char>(entry)}));
        if (entry > 0)
        {
            EXPECT_GE(sent[entry].at - sent[entry - 1].at, std::chrono::milliseconds(100));
        }
    }

    std::vector<std::pair<std::string, Bytes>> files;
    ASSERT_TRUE(ReadZip(archive, &files));
    ASSERT_EQ(files.size(), 50u);
    for (unsigned entry = 0; entry < 50; ++entry)
    {
        SCOPED_TRACE(entry);
        EXPECT_EQ(files[entry].first, KitName(entry));
        SBinFile bin;
        std::string error;
        ASSERT_TRUE(ParseBin(files[entry].second, &bin, &error)) << error;
        const SProgram program = rig.Program(EKind::eKit, 2, entry);
        EXPECT_EQ(bin.type, "kxrk");
        EXPECT_EQ(bin.bank, 0x42u) << "the bank code as sent";
        EXPECT_EQ(bin.entry, entry);
        EXPECT_EQ(bin.version, program.nVersion);
        EXPECT_EQ(bin.body, program.data);
    }

    // Send it to bank B, whose slots are empty first.
    for (unsigned entry = 0; entry < 50; ++entry)
        rig.link.GetInstrument().SetProgram(EKind::eKit, 1, entry, std::nullopt);
    rig.progress.Clear();
    rig.manager.PerfBankDownload(archive, 1);
    EXPECT_EQ(rig.manager.GetState(), CManager::ePerfDownload);
    ASSERT_TRUE(rig.WaitReady());

    EXPECT_EQ(rig.progress.statuses,
              (std::vector<std::string>{"Sending Kit Bank...", "50 Kits sent to Bank B."}));
    EXPECT_TRUE(rig.progress.dialogs.empty());
    EXPECT_EQ(rig.progress.busy, 1);
    EXPECT_EQ(rig.progress.ready, 1);
    EXPECT_EQ(rig.progress.progress, ProgressOf(50));
    EXPECT_TRUE(WorkDirs().empty());
    for (unsigned entry = 0; entry < 50; ++entry)
    {
        SCOPED_TRACE(entry);
        const SProgram original = rig.Program(EKind::eKit, 2, entry);
        const SProgram arrived = rig.Program(EKind::eKit, 1, entry);
        EXPECT_EQ(arrived.nVersion, original.nVersion);
        // A kit of 248 bytes is sent without its last byte.
        EXPECT_EQ(arrived.data, Bytes(original.data.begin(), original.data.end() - 1));
    }
}

struct SGetCase
{
    const char* name;
    EKind kind;
    unsigned bank;
    std::vector<unsigned> filled; // empty: all 50 but those in `empty`
    std::vector<unsigned> empty;
    const char* status;
    const char* box; // caption, or nullptr for none
    std::vector<std::string> files;
};

void PrintTo(const SGetCase& c, std::ostream* out)
{
    *out << c.name;
}

class BankGetTest : public ::testing::TestWithParam<SGetCase>
{
};

TEST_P(BankGetTest, CountsWhatWasStored)
{
    const SGetCase& c = GetParam();
    SRig rig;
    ASSERT_TRUE(rig.link.IsOpen());
    if (c.filled.empty())
        rig.FillBank(c.kind, c.bank, c.kind == EKind::eKit ? 248 : 172, c.empty);
    else
    {
        std::vector<unsigned> empty;
        for (unsigned e = 0; e < 50; ++e)
            if (std::find(c.filled.begin(), c.filled.end(), e) == c.filled.end())
                empty.push_back(e);
        rig.FillBank(c.kind, c.bank, 100, empty);
    }
    const std::string archive = rig.scratch / "bank.zip";
    if (c.kind == EKind::eKit)
        rig.manager.PerfBankUpload(c.bank, archive);
    else
        rig.manager.PatchBankUpload(c.bank, archive);
    ASSERT_TRUE(rig.WaitReady());

    EXPECT_EQ(rig.progress.LastStatus(), c.status);
    ASSERT_EQ(rig.progress.dialogs.size(), c.box ? 1u : 0u);
    if (c.box)
    {
        EXPECT_EQ(rig.progress.dialogs[0].caption, c.box);
        EXPECT_EQ(rig.progress.dialogs[0].message, c.status);
        EXPECT_EQ(rig.progress.outcomes.back().eResult, STransferOutcome::eFailed);
    }
    EXPECT_EQ(rig.progress.busy, 1);
    EXPECT_EQ(rig.progress.ready, 1);
    EXPECT_EQ(rig.link.GetPort().sent.size(), 50u);
    EXPECT_TRUE(WorkDirs().empty());
    if (c.files.empty())
    {
        EXPECT_FALSE(Exists(archive));
        return;
    }
    std::vector<std::pair<std::string, Bytes>> files;
    ASSERT_TRUE(ReadZip(archive, &files));
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& f : files)
        names.push_back(f.first);
    EXPECT_EQ(names, c.files);
}

std::vector<std::string> DrumsBut(unsigned a, unsigned b)
{
    std::vector<std::string> names;
    for (unsigned e = 0; e < 50; ++e)
        if (e != a && e != b)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "Drum %03u.kxrd", e);
            names.emplace_back(name);
        }
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    EmptySlots, BankGetTest,
    ::testing::Values(SGetCase{"TwoEmptyDrumSlots",
                               EKind::eDrum,
                               2,
                               {},
                               {0, 49},
                               "48 Drums stored in bank archive.",
                               nullptr,
                               DrumsBut(0, 49)},
                      SGetCase{"OneKit",
                               EKind::eKit,
                               0,
                               {17},
                               {},
                               "1 Kit stored in bank archive.",
                               nullptr,
                               {"Kit 017.kxrk"}},
                      SGetCase{"EmptyBank",
                               EKind::eKit,
                               3,
                               {},
                               []
                               {
                                   std::vector<unsigned> all;
                                   for (unsigned e = 0; e < 50; ++e)
                                       all.push_back(e);
                                   return all;
                               }(),
                               "Get Bank failed: Bank does not contain any files",
                               "Get Bank",
                               {}}),
    [](const ::testing::TestParamInfo<SGetCase>& info) { return info.param.name; });

// Sending a single program: the largest kit that fits one message, and a drum of 248 bytes,
// which unlike a kit is sent whole.
TEST(BankMidiTest, SendOneProgram)
{
    struct SCase
    {
        const char* name;
        bool kit;
        unsigned size;
        unsigned bank;
        const char* status;
    };
    const SCase cases[] = {
        {"kit of 288 bytes", true, 288, 0,
         "1 Kit sent to Bank A. 49 slots not in the archive kept what they held."},
        {"drum of 248 bytes", false, 248, 2,
         "1 Drum sent to Bank U3. 49 slots not in the archive kept what they held."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SRig rig;
        ASSERT_TRUE(rig.link.IsOpen());
        SBinFile bin{c.kit ? "kxrk" : "kxrd", 0x45, 7, 3, Bytes(c.size, 0x11)};
        bin.body[c.size - 1] = 0x22;
        const std::string archive = rig.scratch / "one.zip";
        ASSERT_TRUE(MakeZip(archive, {{c.kit ? "Kit 007.kxrk" : "Drum 007.kxrd", MakeBin(bin)}}));

        if (c.kit)
            rig.manager.PerfBankDownload(archive, c.bank);
        else
            rig.manager.PatchBankDownload(archive, c.bank);
        ASSERT_TRUE(rig.WaitReady(1, 5000ms));
        EXPECT_EQ(rig.progress.statuses,
                  (std::vector<std::string>{c.kit ? "Sending Kit Bank..." : "Sending Drum Bank...",
                                            c.status}));
        EXPECT_EQ(rig.progress.progress, (std::vector<float>{0, 100}));
        // The bank recorded in the file is ignored; the entry is kept.
        const SProgram arrived = rig.Program(c.kit ? EKind::eKit : EKind::eDrum, c.bank, 7);
        EXPECT_EQ(arrived.nVersion, 3u);
        EXPECT_EQ(arrived.data, bin.body);
    }
}

namespace
{
Bytes Kit(unsigned entry, unsigned size = 100)
{
    return MakeBin({"kxrk", 0x40, entry, 1, Bytes(size, static_cast<unsigned char>(entry))});
}

std::vector<std::pair<std::string, Bytes>> Kits(unsigned count)
{
    std::vector<std::pair<std::string, Bytes>> files;
    for (unsigned e = 0; e < count; ++e)
        files.emplace_back(KitName(e), Kit(e));
    return files;
}

struct SFailure
{
    const char* name;
    std::function<void(Sim::SOptions&)> faults;
    // Prepares what the operation needs and starts it.
    std::function<void(SRig&)> start;
    // The message in the status line and, with a caption, in the box; a function of the rig
    // where it names a path.
    std::function<std::string(SRig&)> message;
    const char* box; // caption, or nullptr for none
    // The box's second line (what it concerns), or "" when the box says only the message.
    std::function<std::string(SRig&)> second;
    int busyAndReady; // OnBusy and OnReady calls, each
    int requests;     // frames sent to the instrument
    int waitMs;       // how long the operation may take to end
};

std::function<std::string(SRig&)> Text(const char* text)
{
    return [text](SRig&) { return std::string(text); };
}

void SendKits(SRig& rig, const std::vector<std::pair<std::string, Bytes>>& files)
{
    const std::string archive = rig.scratch / "in.kxr_kitbank";
    ASSERT_TRUE(MakeZip(archive, files));
    rig.manager.PerfBankDownload(archive, 1);
}

void GetKits(SRig& rig)
{
    rig.manager.PerfBankUpload(0, rig.scratch / "out.kxr_kitbank");
}

void PrintTo(const SFailure& c, std::ostream* out)
{
    *out << c.name;
}

class BankFailureTest : public ::testing::TestWithParam<SFailure>
{
};
} // namespace

TEST_P(BankFailureTest, EndsWithTheRightMessageAndCleansUp)
{
    const SFailure& c = GetParam();
    Sim::SOptions options;
    if (c.faults)
        c.faults(options);
    SRig rig(options);
    ASSERT_TRUE(rig.link.IsOpen());
    rig.FillBank(EKind::eKit, 0, 248);

    c.start(rig);
    if (c.busyAndReady > 0)
        ASSERT_TRUE(rig.WaitReady(1, std::chrono::milliseconds(c.waitMs)));
    else
        rig.loop.RunFor(300ms); // nothing may arrive later

    const std::string message = c.message(rig);
    EXPECT_EQ(rig.progress.LastStatus(), message);
    ASSERT_EQ(rig.progress.dialogs.size(), c.box ? 1u : 0u);
    if (c.box)
    {
        EXPECT_EQ(rig.progress.dialogs[0].caption, c.box);
        const std::string second = c.second(rig);
        EXPECT_EQ(rig.progress.dialogs[0].message,
                  second.empty() ? message : message + "\n" + second);
        EXPECT_EQ(rig.progress.outcomes.back().eResult, STransferOutcome::eFailed);
    }
    if (!rig.progress.progress.empty())
    {
        EXPECT_EQ(rig.progress.progress.back(), 0.0f) << "the gauge is back at 0";
    }
    EXPECT_EQ(rig.progress.busy, c.busyAndReady);
    EXPECT_EQ(rig.progress.ready, c.busyAndReady);
    EXPECT_EQ(int(rig.link.GetPort().sent.size()), c.requests);
    EXPECT_EQ(int(rig.link.GetRequestCnt()), c.requests);
    EXPECT_FALSE(Exists(rig.scratch / "out.kxr_kitbank")) << "a failed Get writes no archive";
    EXPECT_EQ(rig.manager.GetState(), CManager::eIdle);
    if (c.busyAndReady > 0)
    {
        EXPECT_TRUE(WorkDirs().empty()) << "the working folder is gone";
    }
}

std::function<std::string(SRig&)> InArchive(const std::string& what)
{
    return [what](SRig& rig) { return rig.scratch / "in.kxr_kitbank" + what; };
}

Bytes Drum(unsigned entry)
{
    return MakeBin({"kxrd", 0x40, entry, 1, Bytes(100, static_cast<unsigned char>(entry))});
}

INSTANTIATE_TEST_SUITE_P(
    Table, BankFailureTest,
    ::testing::Values(
        SFailure{
            "NotAZip", nullptr,
            [](SRig& rig)
            {
                WriteBytes(rig.scratch / "in.kxr_kitbank", {'n', 'o', 't', ' ', 'z', 'i', 'p'});
                rig.manager.PerfBankDownload(rig.scratch / "in.kxr_kitbank", 1);
            },
            Text("Bank archive seems corrupt"), "Send Bank",
            InArchive(
                ": not a bank archive (not a zip archive or damaged: too small for a zip archive)"),
            0, 0, 0},
        SFailure{"EmptyFile", nullptr,
                 [](SRig& rig)
                 {
                     WriteBytes(rig.scratch / "in.kxr_kitbank", {});
                     rig.manager.PerfBankDownload(rig.scratch / "in.kxr_kitbank", 1);
                 },
                 Text("Bank archive seems corrupt"), "Send Bank",
                 InArchive(": not a bank archive (empty file)"), 0, 0, 0},
        SFailure{"OnlyHiddenFiles", nullptr,
                 [](SRig& rig) {
                     SendKits(rig, {{".hidden.kxrk", Kit(0)}});
                 },
                 Text("Bank archive seems corrupt"), "Send Bank",
                 InArchive(": not a bank archive (no programs in it)"), 0, 0, 0},
        SFailure{"FiftyOneFiles", nullptr, [](SRig& rig) { SendKits(rig, Kits(51)); },
                 Text("Bank archive contains too many files (51, max is 50)"), "Send Bank",
                 InArchive(""), 0, 0, 0},
        SFailure{"TwoProgramsForEntry7", nullptr,
                 [](SRig& rig) {
                     SendKits(rig, {{"a.kxrk", Kit(7)}, {"b.kxrk", Kit(7)}});
                 },
                 Text("There was a problem with the bank archive:\n\n"
                      "Several programs want program destination 8"),
                 "Send Bank", InArchive(": b.kxrk"), 0, 0, 0},
        SFailure{"EntryOutsideTheBank", nullptr,
                 [](SRig& rig) {
                     SendKits(rig, {{"a.kxrk", Kit(1)}, {"b.kxrk", Kit(50)}});
                 },
                 Text("There was a problem with the bank archive:\n\n"
                      "Program meta data is invalid (entry 50 >= 50)"),
                 "Send Bank", InArchive(": b.kxrk"), 0, 0, 0},
        SFailure{"FileFailsItsChecksum", nullptr,
                 [](SRig& rig)
                 {
                     Bytes broken = Kit(3);
                     broken[30] ^= 0x01;
                     SendKits(rig, {{KitName(2), Kit(2)}, {KitName(3), broken}});
                 },
                 Text("Bank archive seems corrupt"), "Send Bank",
                 InArchive(": Kit 003.kxrk: Checksum error (File seems broken)"), 0, 0, 0},
        // One data message carries a whole program: a larger one is refused before any is sent.
        SFailure{"ProgramTooLargeForOneMessage", nullptr,
                 [](SRig& rig) {
                     SendKits(rig, {{KitName(0), Kit(0)}, {KitName(1), Kit(1, 289)}});
                 },
                 Text("There was a problem with the bank archive:\n\n"
                      "Program Kit 001.kxrk is too large (289 bytes, max is 288)"),
                 "Send Bank", InArchive(""), 0, 0, 0},
        // Regression: a drum archive was sent into kit slots. The kind is checked by the file
        // names and by the programs themselves, before anything is sent.
        SFailure{"DrumArchiveOfferedToAKitBank", nullptr,
                 [](SRig& rig) {
                     SendKits(rig, {{"Drum 000.kxrd", Drum(0)}, {"Drum 001.kxrd", Drum(1)}});
                 },
                 Text("Bank archive seems corrupt"), "Send Bank",
                 InArchive(": Drum 000.kxrd is not a kit program"), 0, 0, 0},
        SFailure{"DrumProgramsNamedAsKits", nullptr,
                 [](SRig& rig) {
                     SendKits(rig, {{KitName(0), Kit(0)}, {KitName(1), Drum(1)}});
                 },
                 Text("Bank archive seems corrupt"), "Send Bank",
                 InArchive(": Kit 001.kxrk is not a kit program (it holds a kxrd program)"), 0, 0,
                 0},
        SFailure{"SomethingElseInTheArchive", nullptr,
                 [](SRig& rig) {
                     SendKits(rig, {{KitName(0), Kit(0)}, {"notes.txt", {'h', 'i'}}});
                 },
                 Text("Bank archive seems corrupt"), "Send Bank",
                 InArchive(": notes.txt is not a kit program"), 0, 0, 0},
        SFailure{"BankBeyondTheInstrumentsCount", nullptr,
                 [](SRig& rig) { rig.manager.PerfBankUpload(8, rig.scratch / "out.kxr_kitbank"); },
                 Text("Bank 9 is not on this instrument: it has 8 Kit banks."), "Get Bank",
                 Text(""), 0, 0, 0},
        SFailure{"RefusedWrite", [](Sim::SOptions& o) { o.faults.nRefuseWrites = 4; },
                 [](SRig& rig) { SendKits(rig, Kits(3)); },
                 Text("Send Bank failed: the drum refused to store the program: Write error (error "
                      "code 4)"),
                 "Send Bank", Text("Kit 000, Bank B"), 1, 1, 5000},
        SFailure{"CancelMidGet", nullptr,
                 [](SRig& rig)
                 {
                     rig.progress.cancelAtCall = 3; // after the third answer
                     GetKits(rig);
                 },
                 Text("Get Bank cancelled"), nullptr, Text(""), 1, 3, 5000},
        // A lost answer is asked for once more; the second loss ends the Get and names the slot.
        SFailure{"NoReplyMidGet", [](Sim::SOptions& o) { o.faults.nStopAfter = 3; }, GetKits,
                 Text("Get Bank failed: No reply from drum"), "Get Bank", Text("Kit 003, Bank A"),
                 1, 5, 9000},
        // Every kit query is answered with a drum program. Dropping it must leave the
        // request's time-out running; it used to leave the window busy for good.
        // The instrument answers for another model id: the reply time-out names it.
        SFailure{"AnswersForAnotherModel", [](Sim::SOptions& o) { o.faults.nModelID = 0x1B; },
                 GetKits,
                 Text("Get Bank failed: No reply from drum: the answers carry model id 0x1B, not "
                      "0x1A. Is another instrument on these ports, or is the drum set to another "
                      "id?"),
                 "Get Bank", Text("Kit 000, Bank A"), 1, 2, 9000},
        SFailure{"StrayAnswer", [](Sim::SOptions& o) { o.faults.nStrayEvery = 1; }, GetKits,
                 Text("Get Bank failed: No reply from drum"), "Get Bank", Text("Kit 000, Bank A"),
                 1, 2, 9000}),
    [](const ::testing::TestParamInfo<SFailure>& info) { return info.param.name; });

// Regression: after a time-out the client stayed busy until a late answer that might never
// come, and every later Get or Send failed with "Busy". Now the next transfer runs at once,
// and the late answers of the failed Get are never stored anywhere.
TEST(BankMidiTest, AfterLostAnswersTheNextTransferRunsAndTheLateAnswersAreDropped)
{
    Sim::SOptions options;
    options.faults.nDelayMs = 1500;
    SRig rig(options);
    ASSERT_TRUE(rig.link.IsOpen());
    rig.FillBank(EKind::eKit, 0, 248);
    const std::string archive = rig.scratch / "one.kxr_kitbank";
    ASSERT_TRUE(MakeZip(archive, {{KitName(4), Kit(4)}}));

    rig.manager.GetProgDump().SetReplyTimeout(400);
    GetKits(rig);
    ASSERT_TRUE(rig.WaitReady(1, 5000ms));
    EXPECT_EQ(rig.progress.LastStatus(), "Get Bank failed: No reply from drum");
    EXPECT_EQ(rig.link.GetPort().sent.size(), 2u) << "asked once more";

    rig.manager.GetProgDump().SetReplyTimeout(5000);
    rig.manager.PerfBankDownload(archive, 0);
    ASSERT_TRUE(rig.WaitReady(2, 10000ms));
    EXPECT_EQ(rig.progress.LastStatus(),
              "1 Kit sent to Bank A. 49 slots not in the archive kept what they held.");
    EXPECT_EQ(rig.progress.dialogs.size(), 1u);
    EXPECT_EQ(rig.Program(EKind::eKit, 0, 4).data, Bytes(100, 4));
    EXPECT_FALSE(Exists(rig.scratch / "out.kxr_kitbank"));
}

// The error box is modal and runs a nested event loop. A late answer that arrives while it is
// shown must find the operation over: no second report, no further request, no archive.
TEST(BankMidiTest, LateAnswerWhileTheErrorBoxIsShownIsIgnored)
{
    Sim::SOptions options;
    options.faults.nDelayMs = 500;
    SRig rig(options);
    ASSERT_TRUE(rig.link.IsOpen());
    rig.FillBank(EKind::eKit, 0, 248);
    rig.progress.onDialog = [&] { rig.loop.RunFor(1000ms); };
    rig.manager.GetProgDump().SetReplyTimeout(200);

    GetKits(rig);
    ASSERT_TRUE(rig.WaitReady(1, 5000ms));

    EXPECT_EQ(rig.progress.LastStatus(), "Get Bank failed: No reply from drum");
    EXPECT_EQ(rig.progress.dialogs.size(), 1u);
    EXPECT_EQ(rig.progress.busy, 1);
    EXPECT_EQ(rig.progress.ready, 1);
    rig.loop.RunFor(300ms);
    EXPECT_EQ(rig.link.GetPort().sent.size(), 2u) << "the Get did not go on";
    EXPECT_EQ(rig.progress.ready, 1);
    EXPECT_FALSE(Exists(rig.scratch / "out.kxr_kitbank"));
    EXPECT_TRUE(WorkDirs().empty());
}

// Regression: a Send of an archive with empty slots left those slots as they were while the
// window spoke of overwriting the bank. The protocol cannot clear a slot: the archive alone tells
// which slots keep what they hold, so a front end can ask before the first byte (the bank
// manager never asks), and the outcome says it again.
TEST(BankMidiTest, SlotsTheArchiveLeavesOutAreNamedBeforeAndAfterTheSend)
{
    SRig rig;
    ASSERT_TRUE(rig.link.IsOpen());
    std::vector<std::pair<std::string, Bytes>> files;
    for (unsigned e = 0; e < 50; ++e)
        if (e != 12 && e != 31 && e != 44)
            files.emplace_back(KitName(e), Kit(e));

    SendKits(rig, files);
    const Bank::SArchive archive = Bank::ReadArchive(rig.scratch / "in.kxr_kitbank");
    const std::vector<unsigned int> missing = Bank::MissingSlots(archive, Bank::eKit);
    EXPECT_EQ(missing, (std::vector<unsigned int>{12, 31, 44}));
    EXPECT_EQ(Texts::SendLeavesSlotsOut(Bank::eKit, 1, 47, missing),
              "The archive holds 47 of the 50 Kits of Bank B.\n\n"
              "Slots 012, 031 and 044 are not in it. A slot cannot be cleared, so they will keep "
              "what each holds now.\n\nSend the 47 Kits?");

    ASSERT_TRUE(rig.WaitReady());
    EXPECT_EQ(rig.progress.LastStatus(),
              "47 Kits sent to Bank B. 3 slots not in the archive kept what they held.");
    ASSERT_EQ(rig.progress.outcomes.size(), 1u);
    EXPECT_EQ(rig.progress.outcomes[0].eResult, STransferOutcome::eDone);
    EXPECT_EQ(rig.link.GetPort().sent.size(), 47u);
}

// Faults of the instrument's answers that must never put a program into the wrong slot: each
// Get still ends with exactly the instrument's bank in the archive.
TEST(BankMidiTest, LostLateDuplicatedAndWrongSlotAnswersAreNeverStored)
{
    struct SCase
    {
        const char* name;
        std::function<void(Sim::SOptions&)> faults;
        bool again; // late answers may still be on their way when the next Get starts
    };
    const SCase cases[] = {
        {"one answer lost, asked for again", [](Sim::SOptions& o) { o.faults.nLoseEntry = 5; },
         false},
        {"every 7th answer sent twice", [](Sim::SOptions& o) { o.faults.nDuplicateEvery = 7; },
         false},
        {"every 20th query answered with the next slot",
         [](Sim::SOptions& o) { o.faults.nWrongSlotEvery = 20; }, false},
        {"every 24th answer after the time-out",
         [](Sim::SOptions& o)
         {
             o.faults.nLateEvery = 24;
             o.faults.nLateMs = kReplyMs + 500;
         },
         true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sim::SOptions options;
        c.faults(options);
        SRig rig(options);
        ASSERT_TRUE(rig.link.IsOpen());
        rig.FillBank(EKind::eKit, 0, 248, {3, 20});
        const std::string archive = rig.scratch / "out.kxr_kitbank";
        for (int run = 0; run < (c.again ? 2 : 1); ++run)
        {
            rig.progress.Clear();
            GetKits(rig);
            ASSERT_TRUE(rig.WaitReady(1, 2 * kBankMs));
            EXPECT_EQ(rig.progress.LastStatus(), "48 Kits stored in bank archive.");
            EXPECT_TRUE(rig.progress.dialogs.empty());
            rig.ExpectArchiveHoldsBank(archive, EKind::eKit, 0);
        }
    }
}

// Lines of the stand-in's log that hold every one of the words.
unsigned CountLogLines(const std::string& log, std::initializer_list<const char*> words)
{
    unsigned count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        count += std::all_of(words.begin(), words.end(),
                             [&](const char* word) { return line.find(word) != std::string::npos; })
                     ? 1
                     : 0;
    return count;
}

// Regression: a late "empty slot" acknowledgement of an earlier slot, coming while a later slot
// was asked for, was taken as that slot's answer, and the Get stored fewer programs than the
// bank holds. Each answer takes 100 ms, the gap between requests, so a request nearly always
// waits when a late one comes.
TEST(BankMidiTest, LateEmptySlotAnswersOfEarlierSlotsNeverSkipAProgram)
{
    Sim::SOptions options;
    options.faults.nDelayMs = 100;
    options.faults.nLateEvery = 9;
    options.faults.nLateMs = 1500; // long after its slot was asked again and answered
    SRig rig(options);
    ASSERT_TRUE(rig.link.IsOpen());
    rig.manager.GetProgDump().SetReplyTimeout(300);
    // Every 9th answer is late and its slot asked for again, so the late answers are those of
    // slots 8, 16, ..., 48; empty, each is an "empty slot" acknowledgement.
    rig.FillBank(EKind::eKit, 0, 248, {8, 16, 24, 32, 40, 48});

    GetKits(rig);
    ASSERT_TRUE(rig.WaitReady(1, kBankMs));
    // The last ones come after the Get: they change nothing either.
    EXPECT_TRUE(rig.loop.RunUntil(
        [&] {
            return CountLogLines(rig.link.GetLog(), {"acknowledgement", "[late by"}) == 6;
        },
        3000ms))
        << "the late answers are acknowledgements";
    EXPECT_EQ(rig.progress.ready, 1);
    EXPECT_EQ(rig.progress.LastStatus(), "44 Kits stored in bank archive.");
    EXPECT_TRUE(rig.progress.dialogs.empty());
    rig.ExpectArchiveHoldsBank(rig.scratch / "out.kxr_kitbank", EKind::eKit, 0);
}

// Regression: two programs on the same MIDI ports took each other's acknowledgements for their
// own, and each stored fewer programs than the bank holds. A second program's Get, started
// while the first one runs, leaves both archives whole.
TEST(BankMidiTest, AnotherProgramOnTheSamePortsMakesNoGetSkipAProgram)
{
    Sim::SOptions options;
    options.faults.nDelayMs = 50;
    SRig rig(options);
    ASSERT_TRUE(rig.link.IsOpen());
    std::vector<unsigned> empty;
    for (unsigned entry = 0; entry < 50; entry += 3)
        empty.push_back(entry);
    rig.FillBank(EKind::eKit, 0, 248, empty);
    CSimLink second(rig.link);
    ASSERT_TRUE(second.IsOpen());
    CRecordingProgress otherProgress;
    CManager other(second.GetPort(), otherProgress, kModel);
    other.GetProgDump().SetReplyTimeout(kReplyMs);

    GetKits(rig);
    ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.link.GetPort().sent.size() >= 15; }, kBankMs));
    other.PerfBankUpload(0, rig.scratch / "other.kxr_kitbank");
    ASSERT_TRUE(rig.loop.RunUntil(
        [&] { return rig.progress.ready == 1 && otherProgress.ready == 1; }, 2 * kBankMs));

    for (auto [progress, archive] :
         {std::make_pair(&rig.progress, rig.scratch / "out.kxr_kitbank"),
          std::make_pair(&otherProgress, rig.scratch / "other.kxr_kitbank")})
    {
        SCOPED_TRACE(archive);
        EXPECT_EQ(progress->LastStatus(), "33 Kits stored in bank archive.");
        EXPECT_TRUE(progress->dialogs.empty());
        rig.ExpectArchiveHoldsBank(archive, EKind::eKit, 0);
    }
}

// A slot whose answer is lost twice fails the Get and is named; the instrument answers again
// afterwards and the next Get succeeds.
TEST(BankMidiTest, ASlotLostTwiceFailsNamedAndTheNextGetSucceeds)
{
    Sim::SOptions options;
    options.faults.nLoseEntry = 7;
    options.faults.nLoseTimes = 2;
    SRig rig(options);
    ASSERT_TRUE(rig.link.IsOpen());
    rig.FillBank(EKind::eKit, 0, 248);
    GetKits(rig);
    ASSERT_TRUE(rig.WaitReady(1, kBankMs));
    EXPECT_EQ(rig.progress.LastStatus(), "Get Bank failed: No reply from drum");
    ASSERT_EQ(rig.progress.dialogs.size(), 1u);
    EXPECT_EQ(rig.progress.dialogs[0].message,
              "Get Bank failed: No reply from drum\nKit 007, Bank A");
    EXPECT_FALSE(Exists(rig.scratch / "out.kxr_kitbank"));

    GetKits(rig);
    ASSERT_TRUE(rig.WaitReady(2, kBankMs));
    EXPECT_EQ(rig.progress.LastStatus(), "50 Kits stored in bank archive.");
    rig.ExpectArchiveHoldsBank(rig.scratch / "out.kxr_kitbank", EKind::eKit, 0);
}

// Regression: a Cancel pressed while a request waited was noticed only after the answer, and
// stayed set for the next transfer. It now ends the transfer at once, and the next one runs
// to the end.
TEST(BankMidiTest, CancelWhileARequestWaitsEndsTheTransferAtOnce)
{
    struct SCase
    {
        const char* name;
        bool send;
        const char* status;
    };
    const SCase cases[] = {
        {"Get", false, "Get Bank cancelled"},
        {"Send", true, "Send Bank cancelled. Bank B may now be partly written."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sim::SOptions options;
        options.faults.nLoseEntry = 1; // the request for slot 1 goes unanswered, once
        SRig rig(options);
        ASSERT_TRUE(rig.link.IsOpen());
        rig.FillBank(EKind::eKit, 0, 248);
        if (c.send)
            SendKits(rig, Kits(50));
        else
            GetKits(rig);
        // Slot 0 is answered; the request for slot 1 waits.
        ASSERT_TRUE(
            rig.loop.RunUntil([&] { return rig.link.GetPort().sent.size() == 2; }, kBankMs));
        rig.loop.RunFor(200ms);
        ASSERT_EQ(rig.progress.ready, 0);

        rig.manager.Cancel();
        // Done by the time Cancel returns: no waiting for the answer or the time-out.
        EXPECT_EQ(rig.progress.LastStatus(), c.status);
        EXPECT_EQ(rig.progress.ready, 1);
        EXPECT_EQ(rig.manager.GetState(), CManager::eIdle);
        EXPECT_EQ(rig.progress.progress.back(), 0.0f);
        EXPECT_TRUE(rig.progress.dialogs.empty());
        EXPECT_TRUE(WorkDirs().empty());
        rig.manager.Cancel(); // harmless when idle
        EXPECT_EQ(rig.progress.ready, 1);

        rig.progress.Clear();
        if (c.send)
            SendKits(rig, Kits(50));
        else
            GetKits(rig);
        ASSERT_TRUE(rig.WaitReady(1, kBankMs));
        EXPECT_EQ(rig.progress.LastStatus(),
                  c.send ? "50 Kits sent to Bank B." : "50 Kits stored in bank archive.");
    }
}

// Two transfers of one user at once, from two instruments: each archive holds exactly its own
// instrument's bank. They used to share one working folder and mix their programs.
TEST(BankMidiTest, TwoGetsAtOnceEachWriteTheirOwnBank)
{
    CEventLoop loop;
    CScratchDir scratch{CScratchDir::eAsTmpDir};
    Sim::SOptions first;
    first.nSeed = 11;
    Sim::SOptions second;
    second.nSeed = 22;
    CSimLink linkA(first);
    CSimLink linkB(second);
    ASSERT_TRUE(linkA.IsOpen());
    ASSERT_TRUE(linkB.IsOpen());
    CRecordingProgress progressA;
    CRecordingProgress progressB;
    CManager managerA(linkA.GetPort(), progressA, kModel);
    CManager managerB(linkB.GetPort(), progressB, kModel);

    managerA.PerfBankUpload(0, scratch / "a.kxr_kitbank");
    managerB.PerfBankUpload(0, scratch / "b.kxr_kitbank");
    EXPECT_EQ(WorkDirs().size(), 2u);
    ASSERT_TRUE(
        loop.RunUntil([&] { return progressA.ready == 1 && progressB.ready == 1; }, 2 * kBankMs));
    EXPECT_TRUE(progressA.dialogs.empty());
    EXPECT_TRUE(progressB.dialogs.empty());

    for (auto [link, archive] : {std::make_pair(&linkA, scratch / "a.kxr_kitbank"),
                                 std::make_pair(&linkB, scratch / "b.kxr_kitbank")})
    {
        SCOPED_TRACE(archive);
        std::vector<std::pair<std::string, Bytes>> files;
        ASSERT_TRUE(ReadZip(archive, &files));
        unsigned filled = 0;
        for (unsigned e = 0; e < 50; ++e)
            filled += link->GetInstrument().GetProgram(EKind::eKit, 0, e) ? 1 : 0;
        ASSERT_EQ(files.size(), filled);
        for (const auto& [name, bytes] : files)
        {
            SBinFile bin;
            std::string error;
            ASSERT_TRUE(ParseBin(bytes, &bin, &error)) << error;
            EXPECT_EQ(bin.body, link->GetInstrument().GetProgram(EKind::eKit, 0, bin.entry)->data)
                << name;
        }
    }
    EXPECT_NE(ReadBytes(scratch / "a.kxr_kitbank"), ReadBytes(scratch / "b.kxr_kitbank"));
    EXPECT_TRUE(WorkDirs().empty());
}

// Archives re-zipped by common tools: compressed entries inside one folder, folder entries,
// and the extra files macOS adds. They are sent like our own.
TEST(BankMidiTest, ArchiveRezippedByACommonToolIsAccepted)
{
    SRig rig;
    ASSERT_TRUE(rig.link.IsOpen());
    const std::string src = rig.scratch / "src";
    fs::create_directories(src + "/My Kits");
    fs::create_directories(src + "/__MACOSX/My Kits");
    for (unsigned e : {0u, 1u, 2u})
    {
        WriteBytes(src + "/My Kits/" + KitName(e), Kit(e));
        WriteBytes(src + "/__MACOSX/My Kits/._" + KitName(e), Bytes(300, 0xAA));
    }
    WriteBytes(src + "/My Kits/.DS_Store", Bytes(600, 0));
    const std::string archive = rig.scratch / "rezipped.kxr_kitbank";
    ASSERT_EQ(
        std::system(
            ("cd '" + src + "' && zip -q -r -9 '" + archive + "' 'My Kits' __MACOSX").c_str()),
        0);

    rig.manager.PerfBankDownload(archive, 2);
    ASSERT_TRUE(rig.WaitReady(1, 10000ms));
    EXPECT_TRUE(rig.progress.dialogs.empty()) << rig.progress.dialogs[0].message;
    EXPECT_EQ(rig.link.GetPort().sent.size(), 3u);
    for (unsigned e : {0u, 1u, 2u})
        EXPECT_EQ(rig.Program(EKind::eKit, 2, e).data, Bytes(100, static_cast<unsigned char>(e)));
}
