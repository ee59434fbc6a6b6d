// The operations the command line runs (and later window features will), against the stand-in
// instrument on a private JACK server: a session's handshake, Send with its verify, Verify,
// cancel, and detecting the instrument among ports that never answer. The core alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/filename.h>

#include "BankArchive.h"
#include "Detect.h"
#include "MidiPeer.h"
#include "Product.h"
#include "BankFiles.h"
#include "JackServer.h"
#include "ScratchDir.h"
#include "WxTest.h"
#include "Engine.h"
#include "RecordingProgress.h"
#include "Session.h"
#include "SimLink.h"

namespace
{
using Sim::EKind;
using Sim::SProgram;

using namespace Kettro::Test;
using namespace std::chrono_literals;

const auto& g_jack = UseJackServer("kettro-clients", 1024);
const auto& g_wx = UseWx();

class CRecordingSession : public ISession
{
public:
    bool Session_OnProgress(const wxString&, unsigned int done, unsigned int) override
    {
        progress.push_back(done);
        return cancelAt >= 0 && done >= unsigned(cancelAt);
    }
    void Session_OnStatus(const wxString& text, bool failed, const wxString& detail) override
    {
        (failed ? errors : statuses).push_back(text.ToStdString());
        if (failed && !detail.empty())
            errors.back() += "\n" + detail.ToStdString();
    }

    std::vector<unsigned int> progress;
    std::vector<std::string> statuses;
    std::vector<std::string> errors;
    int cancelAt = -1; // answer "cancel" once this many programs are done
};

class SessionMidiTest : public ::testing::Test
{
protected:
    explicit SessionMidiTest(Sim::SOptions options = {}) : link(std::move(options)) {}

    // The front end's one connection: its handshake, then the session on it.
    bool Connect()
    {
        engine = std::make_unique<CEngine>(link.GetPort(), handshake);
        if (!loop.RunUntil([&] { return engine->GetConnect() != CEngine::eHandshaking; },
                           std::chrono::milliseconds(10000)) ||
            engine->GetConnect() != CEngine::eConnected)
            return false;
        session = std::make_unique<CSession>(*engine, listener);
        return true;
    }

    CSession::EResult Run(int ms = 60000)
    {
        EXPECT_TRUE(
            loop.RunUntil([&] { return !session->IsRunning(); }, std::chrono::milliseconds(ms)));
        return session->GetResult();
    }

    void FillKitBank(unsigned bank, const std::vector<unsigned>& empty)
    {
        for (unsigned entry = 0; entry < 50; ++entry)
        {
            std::optional<SProgram> program;
            if (std::find(empty.begin(), empty.end(), entry) == empty.end())
            {
                program = SProgram{1 + entry % 3, Bytes(248)};
                for (unsigned i = 0; i < 248; ++i)
                    program->data[i] = static_cast<unsigned char>((entry * 5 + i) & 0x7F);
            }
            link.GetInstrument().SetProgram(EKind::eKit, bank, entry, program);
        }
    }

    CEventLoop loop;
    CScratchDir scratch{CScratchDir::eAsTmpDir};
    CSimLink link;
    CRecordingSession listener;
    CRecordingProgress handshake;
    std::unique_ptr<CEngine> engine;
    std::unique_ptr<CSession> session;
};

// The stand-in stores every program written to entry 12 with one bit changed.
class AlteringSessionMidiTest : public SessionMidiTest
{
protected:
    AlteringSessionMidiTest()
        : SessionMidiTest(
              []
              {
                  Sim::SOptions o;
                  o.faults.nAlterEntry = 12;
                  return o;
              }())
    {
    }
};

// The programs of a bank of the stand-in, entry by entry (empty slots included).
std::vector<std::optional<SProgram>> BankOf(CSimLink& link, EKind kind, unsigned bank)
{
    std::vector<std::optional<SProgram>> programs;
    for (unsigned entry = 0; entry < Bank::GetEntryCnt(Bank::eDrum); ++entry)
        programs.push_back(link.GetInstrument().GetProgram(kind, bank, entry));
    return programs;
}
} // namespace

TEST_F(AlteringSessionMidiTest, VerifyNamesTheProgramStoredAlteredAndTheSafetyCopyHoldsTheOldBank)
{
    ASSERT_TRUE(link.IsOpen());
    ASSERT_TRUE(Connect());
    const std::string archive = scratch / "drums.kxr_drumbank";
    session->Get(Bank::eDrum, 0, archive, false);
    ASSERT_EQ(Run(), CSession::eDone);
    const auto before = BankOf(link, EKind::eDrum, 3);

    const std::string safety = scratch / "safety";
    session->Send(Bank::eDrum, archive, 3, true, safety);
    EXPECT_EQ(Run(), CSession::eFailed);
    ASSERT_FALSE(listener.errors.empty());
    EXPECT_EQ(listener.errors.back(), "Send Bank failed: Drum 012 differs after sending");
    ASSERT_EQ(session->GetDifferences().size(), 1u);
    EXPECT_EQ(session->GetDifferences()[0].rfind("Drum 012 (", 0), 0u)
        << session->GetDifferences()[0];

    // The copy was made before the first program went out: the bank as it was, byte for byte.
    ASSERT_FALSE(session->GetSafetyCopy().empty());
    EXPECT_EQ(wxFileName(session->GetSafetyCopy()).GetPath(), safety);
    const Bank::SArchive copy = Bank::ReadArchive(session->GetSafetyCopy());
    ASSERT_TRUE(copy.bOk) << copy.strError;
    std::vector<std::optional<SProgram>> copied(before.size());
    for (const Bank::SProgram& program : copy.programs)
        copied.at(program.nEntry) = SProgram{program.nVersion, program.data};
    EXPECT_EQ(copied, before);
}

TEST_F(SessionMidiTest, UndoFromTheSafetyCopyRestoresTheBankByteForByte)
{
    ASSERT_TRUE(link.IsOpen());
    ASSERT_TRUE(Connect());
    const std::string archive = scratch / "drums.kxr_drumbank";
    session->Get(Bank::eDrum, 1, archive, false);
    ASSERT_EQ(Run(), CSession::eDone);
    // Every slot in use: the instrument has no way to empty a slot again, so a slot the Send
    // fills stays filled after the undo.
    for (unsigned entry = 0; entry < Bank::GetEntryCnt(Bank::eDrum); ++entry)
    {
        SProgram program{1 + entry % 4, Bytes(100 + entry)};
        for (unsigned i = 0; i < program.data.size(); ++i)
            program.data[i] = static_cast<unsigned char>((entry * 7 + i * 3) & 0x7F);
        link.GetInstrument().SetProgram(EKind::eDrum, 6, entry, program);
    }
    const auto before = BankOf(link, EKind::eDrum, 6);

    session->Send(Bank::eDrum, archive, 6, true, scratch / "safety");
    ASSERT_EQ(Run(), CSession::eDone) << (listener.errors.empty() ? "" : listener.errors[0]);
    ASSERT_NE(BankOf(link, EKind::eDrum, 6), before);
    const wxString copy = session->GetSafetyCopy();

    session->Undo(Bank::eDrum, copy, 6, true);
    ASSERT_EQ(Run(), CSession::eDone) << (listener.errors.empty() ? "" : listener.errors[0]);
    EXPECT_EQ(BankOf(link, EKind::eDrum, 6), before);
    EXPECT_EQ(listener.statuses.back(),
              "Drum Bank U7 restored from " + wxFileName(copy).GetFullName().ToStdString() + ".");
    EXPECT_TRUE(session->GetSafetyCopy().empty()); // the undo itself made none
}

TEST_F(SessionMidiTest, SendWithVerifyMatchesAndVerifyNamesTheProgramTheInstrumentChanged)
{
    ASSERT_TRUE(link.IsOpen());
    ASSERT_TRUE(Connect());
    EXPECT_EQ(handshake.LastStatus(), "Ready to roll");

    FillKitBank(2, {4, 9});
    const std::string archive = scratch / "bank.kxr_kitbank";
    session->Get(Bank::eKit, 2, archive, false);
    ASSERT_EQ(Run(), CSession::eDone);
    EXPECT_EQ(listener.progress.back(), 50u);

    // 248-byte kits go out as 247 bytes; the comparison allows for it.
    session->Send(Bank::eKit, archive, 5, true);
    ASSERT_EQ(Run(), CSession::eDone) << (listener.errors.empty() ? "" : listener.errors[0]);
    EXPECT_EQ(listener.statuses.back(), "48 Kits sent to Bank F and verified.");

    // The instrument's program 17 changes behind our back; its empty slot 4 stays empty.
    SProgram changed = *link.GetInstrument().GetProgram(EKind::eKit, 5, 17);
    changed.data[10] ^= 1;
    link.GetInstrument().SetProgram(EKind::eKit, 5, 17, changed);
    link.GetInstrument().SetProgram(EKind::eKit, 5, 30, std::nullopt);
    listener.errors.clear();
    session->Verify(Bank::eKit, archive, 5);
    EXPECT_EQ(Run(), CSession::eFailed);
    ASSERT_EQ(listener.errors.size(), 3u);
    EXPECT_NE(listener.errors[0].find("Kit 017"), std::string::npos) << listener.errors[0];
    EXPECT_NE(listener.errors[1].find("Kit 030"), std::string::npos) << listener.errors[1];
    EXPECT_EQ(listener.errors[2], "Kit Bank F differs from bank.kxr_kitbank in 2 of 48 programs.");
}

TEST_F(SessionMidiTest, AWrongKindArchiveSendsNothingAndACancelledGetWritesNoArchive)
{
    ASSERT_TRUE(link.IsOpen());
    ASSERT_TRUE(Connect());
    const std::string archive = scratch / "bank.kxr_kitbank";
    session->Get(Bank::eKit, 0, archive, false);
    ASSERT_EQ(Run(), CSession::eDone);

    const unsigned before = link.GetRequestCnt();
    session->Send(Bank::eDrum, archive, 0, true);
    EXPECT_EQ(Run(), CSession::eFailed);
    EXPECT_EQ(link.GetRequestCnt(), before);
    ASSERT_FALSE(listener.errors.empty());
    EXPECT_EQ(session->GetReason(), CSession::eArchive);
    EXPECT_NE(listener.errors.back().find("not a drum program"), std::string::npos)
        << listener.errors.back();

    listener.cancelAt = 3;
    const std::string cut = scratch / "cut.kxr_kitbank";
    session->Get(Bank::eKit, 1, cut, false);
    EXPECT_EQ(Run(), CSession::eCancelled);
    EXPECT_FALSE(Exists(cut));
    EXPECT_LT(link.GetRequestCnt(), before + 10);
    EXPECT_EQ(listener.statuses.back(), "Get Bank cancelled");

    // A Send cancelled after it stored programs is a warning, which no front end keeps quiet.
    listener.cancelAt = 5;
    session->Send(Bank::eKit, archive, 2, false);
    EXPECT_EQ(Run(), CSession::eCancelled);
    EXPECT_TRUE(session->HasSent());
    EXPECT_EQ(listener.errors.back(), "Send Bank cancelled. Bank C may now be partly written.");
}

TEST_F(SessionMidiTest, NoAnswerToTheHandshakeIsNoInstrument)
{
    CSimLink silent(
        []
        {
            Sim::SOptions o;
            o.faults.nStopAfter = 1; // answers the first query only: the handshake never completes
            return o;
        }());
    ASSERT_TRUE(silent.IsOpen());
    CRecordingProgress quiet;
    CEngine alone(silent.GetPort(), quiet);
    ASSERT_TRUE(loop.RunUntil([&] { return alone.GetConnect() != CEngine::eHandshaking; },
                              std::chrono::milliseconds(10000)));
    EXPECT_EQ(alone.GetConnect(), CEngine::eNoReply);
    EXPECT_EQ(quiet.LastStatus(), "No reply from drum. Please check MIDI setup.");
    EXPECT_EQ(alone.GetManager(), nullptr);
}

// A file or folder that cannot take the archive is refused before the first request: nothing
// is fetched only to fail at the end.
TEST_F(SessionMidiTest, ATargetThatCannotBeWrittenIsRefusedBeforeTheFirstRequest)
{
    ASSERT_TRUE(Connect());
    const std::string existing = scratch / "existing.kxr_kitbank";
    ASSERT_TRUE(MakeZip(existing, {{"Kit 000.kxrk", Bytes(10)}}));
    const auto bytesOf = [](const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytesOf(existing);
    const std::string plainFile = scratch / "plain";
    std::ofstream(plainFile) << "not a folder";
    struct SCase
    {
        const char* name;
        std::function<void(CSession&)> start;
    };
    const SCase cases[] = {
        {"a Get into a missing folder",
         [&](CSession& s) { s.Get(Bank::eKit, 0, scratch / "missing/bank.kxr_kitbank", true); }},
        {"a Get onto a folder", [&](CSession& s) { s.Get(Bank::eKit, 0, scratch.Path(), true); }},
        {"a Get onto an existing file without replace",
         [&](CSession& s) { s.Get(Bank::eKit, 0, existing, false); }},
        {"a backup into a folder that is a file", [&](CSession& s) { s.Backup(plainFile); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const unsigned before = link.GetRequestCnt();
        c.start(*session);
        EXPECT_EQ(Run(), CSession::eFailed);
        EXPECT_EQ(session->GetReason(), CSession::eTarget);
        EXPECT_EQ(link.GetRequestCnt(), before) << "nothing was asked for";
    }
    EXPECT_EQ(bytesOf(existing), before) << "left alone";
}

// The instrument goes while a Send runs: the operation ends at once through its outcome, says
// the bank may be partly written, and the connection takes the next operation.
TEST_F(SessionMidiTest, LosingTheInstrumentMidwayEndsTheOperationAtOnce)
{
    ASSERT_TRUE(Connect());
    FillKitBank(0, {});
    const std::string archive = scratch / "bank.kxr_kitbank";
    session->Get(Bank::eKit, 0, archive, false);
    ASSERT_EQ(Run(), CSession::eDone);

    listener.cancelAt = -1;
    session->Send(Bank::eKit, archive, 1, true);
    ASSERT_TRUE(loop.RunUntil([&] { return listener.progress.size() > 5; }, 20000ms));
    session->Lose("Send Bank failed: gone");
    EXPECT_FALSE(session->IsRunning()) << "at once, not after a time-out";
    EXPECT_EQ(session->GetResult(), CSession::eFailed);
    EXPECT_EQ(session->GetReason(), CSession::eGone);
    EXPECT_TRUE(session->HasSent());
    EXPECT_EQ(listener.errors.back(), "Send Bank failed: gone Bank B may now be partly written: "
                                      "send it again, or restore its safety copy.");
    const unsigned after = link.GetRequestCnt();
    loop.RunFor(300ms);
    EXPECT_LE(link.GetRequestCnt(), after + 1) << "nothing more goes out";

    session->Get(Bank::eKit, 0, scratch / "again.kxr_kitbank", false);
    EXPECT_EQ(Run(), CSession::eDone);
}

TEST_F(SessionMidiTest, DetectFindsTheInstrumentAmongPortsThatNeverAnswer)
{
    Kettro::Test::CMidiPeer::SOptions mute;
    mute.quiet = true;
    Kettro::Test::CMidiPeer decoy1("decoy-a", mute);
    Kettro::Test::CMidiPeer decoy2("decoy-b", mute);
    ASSERT_TRUE(link.IsOpen());
    const auto start = std::chrono::steady_clock::now();
    CDetect detect(26, 800);
    detect.Search();
    ASSERT_TRUE(loop.RunUntil([&] { return !detect.IsRunning(); }, 20000ms));
    ASSERT_TRUE(detect.IsFound());
    EXPECT_EQ(detect.GetIn().ToStdString(), link.GetSim().GetOutputPortName());
    EXPECT_EQ(detect.GetOut().ToStdString(), link.GetSim().GetInputPortName());
    // Each port that never answers costs its probe's deadline, not the 5 s reply time-out.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0 * double(detect.GetProbed().size()) + 3.0);
}

TEST_F(SessionMidiTest, OneProgramComesOutAsTheBankArchiveHoldsItAndGoesIntoAnySlotAlone)
{
    ASSERT_TRUE(link.IsOpen());
    ASSERT_TRUE(Connect());
    FillKitBank(2, {4});
    FillKitBank(6, {});
    const std::string archive = scratch / "bank.kxr_kitbank";
    session->Get(Bank::eKit, 2, archive, false);
    ASSERT_EQ(Run(), CSession::eDone);

    // Byte for byte the archive's own file, its header naming bank C and slot 12.
    const std::string one = scratch / "one.kxrk";
    session->GetProgram(Bank::eKit, 2, 12, one, false);
    ASSERT_EQ(Run(), CSession::eDone) << (listener.errors.empty() ? "" : listener.errors[0]);
    std::vector<std::pair<std::string, Bytes>> files;
    ASSERT_TRUE(ReadZip(archive, &files));
    const auto inArchive = std::find_if(
        files.begin(), files.end(), [](const auto& file) { return file.first == "Kit 012.kxrk"; });
    ASSERT_NE(inArchive, files.end());
    EXPECT_EQ(ReadBytes(one), inArchive->second);
    SBinFile header;
    std::string error;
    ASSERT_TRUE(ParseBin(ReadBytes(one), &header, &error)) << error;
    EXPECT_EQ(header.entry, 12u);
    EXPECT_EQ(header.bank, 0x42u);

    // An empty slot writes nothing.
    session->GetProgram(Bank::eKit, 2, 4, scratch / "empty.kxrk", false);
    EXPECT_EQ(Run(), CSession::eFailed);
    EXPECT_EQ(session->GetReason(), CSession::eEmptySlot);
    EXPECT_FALSE(Exists(scratch / "empty.kxrk"));

    // Into slot 30 of bank G, kept first, read back: that slot alone changes.
    const auto before = BankOf(link, EKind::eKit, 6);
    const std::string safety = scratch / "safety";
    CSession::SProgramSource source;
    source.strFile = one;
    source.nSlot = 30;
    session->SendPrograms(Bank::eKit, {source}, 6, true, safety);
    ASSERT_EQ(Run(), CSession::eDone) << (listener.errors.empty() ? "" : listener.errors[0]);
    auto expected = before;
    const SProgram sent = *link.GetInstrument().GetProgram(EKind::eKit, 2, 12);
    expected[30] = SProgram{sent.nVersion, Bank::GetSentBytes(Bank::eKit, sent.data)};
    EXPECT_EQ(BankOf(link, EKind::eKit, 6), expected);

    // The copy is the slot's old program as a program file of that slot.
    const wxString copy = session->GetSafetyCopy();
    EXPECT_TRUE(wxFileName(copy).GetFullName().StartsWith("Kit Bank G 030 ")) << copy;
    const Bank::SProgram kept = Bank::ReadProgramFile(Bank::eKit, copy);
    ASSERT_TRUE(kept.strProblem.empty()) << kept.strProblem;
    EXPECT_EQ(kept.nEntry, 30u);
    EXPECT_EQ(kept.data, before[30]->data);

    // Fetched again, its header names the slot it was written to.
    session->GetProgram(Bank::eKit, 6, 30, scratch / "back.kxrk", false);
    ASSERT_EQ(Run(), CSession::eDone);
    ASSERT_TRUE(ParseBin(ReadBytes(scratch / "back.kxrk"), &header, &error)) << error;
    EXPECT_EQ(header.entry, 30u);
    EXPECT_EQ(header.bank, 0x46u);

    // One program out of the archive into slot 31; then the undo of the first Send.
    source.strFile = archive;
    source.nFrom = 12;
    source.nSlot = 31;
    session->SendPrograms(Bank::eKit, {source}, 6, false);
    ASSERT_EQ(Run(), CSession::eDone) << (listener.errors.empty() ? "" : listener.errors[0]);
    expected[31] = expected[30];
    EXPECT_EQ(BankOf(link, EKind::eKit, 6), expected);
    session->Undo(Bank::eKit, copy, 6, true);
    ASSERT_EQ(Run(), CSession::eDone) << (listener.errors.empty() ? "" : listener.errors[0]);
    // (the copy's 248 bytes go out as 247, as every Send of a kit does)
    expected[30] = SProgram{before[30]->nVersion, Bank::GetSentBytes(Bank::eKit, before[30]->data)};
    EXPECT_EQ(BankOf(link, EKind::eKit, 6), expected);

    // Two slots of the archive into the same slots of bank H: those two change, and the
    // safety copy is an archive of their old programs only.
    FillKitBank(7, {});
    for (unsigned int slot : {20u, 21u})
        link.GetInstrument().SetProgram(EKind::eKit, 7, slot, SProgram{2, Bytes(100, slot)});
    auto bankH = BankOf(link, EKind::eKit, 7);
    std::vector<CSession::SProgramSource> chosen(2);
    for (unsigned int i = 0; i < 2; ++i)
        chosen[i] = {wxString(archive), int(20 + i), 20 + i};
    session->SendPrograms(Bank::eKit, chosen, 7, true, safety);
    ASSERT_EQ(Run(), CSession::eDone) << (listener.errors.empty() ? "" : listener.errors[0]);
    const Bank::SArchive kept2 = Bank::ReadArchive(session->GetSafetyCopy());
    ASSERT_TRUE(kept2.bOk) << kept2.strError;
    ASSERT_EQ(kept2.programs.size(), 2u);
    for (unsigned int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(kept2.programs[i].nEntry, 20 + i);
        EXPECT_EQ(kept2.programs[i].data, bankH[20 + i]->data);
        const SProgram source = *link.GetInstrument().GetProgram(EKind::eKit, 2, 20 + i);
        bankH[20 + i] = SProgram{source.nVersion, Bank::GetSentBytes(Bank::eKit, source.data)};
    }
    EXPECT_EQ(BankOf(link, EKind::eKit, 7), bankH);
}

TEST_F(SessionMidiTest, CompareWithABankOfTheInstrumentNamesEachSlotThatDiffers)
{
    ASSERT_TRUE(link.IsOpen());
    ASSERT_TRUE(Connect());
    FillKitBank(2, {4});
    const std::string archive = scratch / "bank.kxr_kitbank";
    session->Get(Bank::eKit, 2, archive, false);
    ASSERT_EQ(Run(), CSession::eDone);

    // Sent, its 248-byte kits are stored as 247 bytes: still the same bank (slot 4 is empty
    // there too: a Send cannot empty a slot).
    FillKitBank(5, {4});
    session->Send(Bank::eKit, archive, 5, false);
    ASSERT_EQ(Run(), CSession::eDone);
    session->Compare(Bank::eKit, archive, 5);
    ASSERT_EQ(Run(), CSession::eDone) << (listener.errors.empty() ? "" : listener.errors[0]);
    EXPECT_TRUE(session->GetSlotDifferences().empty());

    SProgram changed = *link.GetInstrument().GetProgram(EKind::eKit, 2, 17);
    changed.data[10] ^= 1;
    link.GetInstrument().SetProgram(EKind::eKit, 2, 17, changed);
    link.GetInstrument().SetProgram(EKind::eKit, 2, 30, std::nullopt);
    link.GetInstrument().SetProgram(EKind::eKit, 2, 4, changed);
    session->Compare(Bank::eKit, archive, 2);
    ASSERT_EQ(Run(), CSession::eDone) << (listener.errors.empty() ? "" : listener.errors[0]);
    std::vector<std::pair<unsigned int, Bank::ESlotState>> got;
    for (const Bank::SSlotDifference& difference : session->GetSlotDifferences())
        got.emplace_back(difference.nSlot, difference.eState);
    const std::vector<std::pair<unsigned int, Bank::ESlotState>> expected = {
        {4, Bank::ESlotState::eOnlyB},
        {17, Bank::ESlotState::eChanged},
        {30, Bank::ESlotState::eOnlyA}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(listener.statuses.back(), "bank.kxr_kitbank and Kit Bank C differ in 3 slots.");

    // A kit archive against a drum bank is refused before the first request.
    const unsigned requests = link.GetRequestCnt();
    session->Compare(Bank::eDrum, archive, 0);
    EXPECT_EQ(Run(), CSession::eFailed);
    EXPECT_EQ(session->GetReason(), CSession::eArchive);
    EXPECT_EQ(link.GetRequestCnt(), requests);
}
