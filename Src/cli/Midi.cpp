// kettro-cli-midi: the commands of kettro-cli that talk to the instrument, run by kettro-cli
// with its own command line. A thin front end over kettro-core: it turns a command into one
// operation of the core (CSession, CDetect) and shows the answers its own way (stdout, stderr,
// exit status).
#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <Oskel/Platform/Process.h>
#include <Oskel/Platform/QuitWatch.h>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/stopwatch.h>

#include <nlohmann/json.hpp>

#include <Oskel/Config.h>
#include <Oskel/MIDI/Device.h>
#include <Oskel/MIDI/Factory.h>
#include <Oskel/MIDI/Stream.h>
#include <Oskel/Port/PortMIDI.h>

#include "BankArchive.h"
#include "Detect.h"
#include "Engine.h"
#include "Product.h"
#include "Protocol/Ctrl.h"
#include "SafetyCopy.h"
#include "Session.h"
#include "Texts.h"

#include "Args.h"
#include "ProgressBar.h"

namespace
{
using namespace Cli;

// How long one output may take to answer the handshake while detecting.
constexpr unsigned int kProbeMs = 800;

const char* const kAppName = "Kettro Manager"; // the window's, for its configuration store
const char* const kNoName = "<no name>";       // CStreamSpec's name when none is stored

std::atomic<bool> g_interrupted{false};

// File names are bytes: those that are not UTF-8 reach the toolkit through the file-name
// converter, each stray byte as a private-use character that turns back into the same byte
// wherever the file system is called, so that any name the file system accepts works.
wxMBConvUTF8 g_fileNames(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
// Where that converter puts a stray byte b: U+100000 + b.
constexpr wxUniChar::value_type kStrayByte = 0x100000;

// A text for the terminal: UTF-8, a stray byte of a file name as \xNN.
std::string Narrow(const wxString& text)
{
    std::string narrow;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar::value_type code = (*it).GetValue();
        if (code >= kStrayByte && code < kStrayByte + 0x100)
            narrow += wxString::Format("\\x%02X", code - kStrayByte).utf8_string();
        else
            narrow += wxString(*it).utf8_string();
    }
    return narrow;
}

// A text from the command line; a file name keeps its bytes (see g_fileNames).
wxString Wide(const std::string& text)
{
    return wxString(text.c_str(), g_fileNames);
}

// Prints the reasons of a failure on stderr.
void Error(const wxString& text)
{
    std::fprintf(stderr, "%s\n", Narrow(text).c_str());
}

// Runs the toolkit's event loop until done() holds. Ctrl+C calls onInterrupt once.
template <class TDone, class TInterrupt> void RunUntil(TDone done, TInterrupt onInterrupt)
{
    std::unique_ptr<wxEventLoopBase> loop(
        wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
    wxEventLoopActivator activator(loop.get());
    bool interruptSeen = false;
    while (!done())
    {
        if (g_interrupted && !interruptSeen)
        {
            interruptSeen = true;
            onInterrupt();
            continue;
        }
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        if (done())
            break;
        loop->DispatchTimeout(50);
        wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
}

// The session's reports: messages and the progress line.
class CCliListener : public ISession
{
public:
    CCliListener(bool quiet) : m_bQuiet(quiet), m_bar(!quiet && Oskel::Platform::IsTerminal(stderr))
    {
    }

    bool Session_OnProgress(const wxString& bank, unsigned int done, unsigned int total) override
    {
        m_bar.Update(Narrow(bank), done, total);
        return false; // Ctrl+C reaches the session through Cancel
    }
    // Failures and warnings (a bank left partly written) go to stderr, --quiet or not.
    void Session_OnStatus(const wxString& text, bool failed, const wxString& detail) override
    {
        m_bar.Clear();
        if (failed)
            Error(detail.empty() ? text : text + "\n" + detail);
        else if (!m_bQuiet)
            std::printf("%s\n", Narrow(detail.empty() ? text : text + "\n" + detail).c_str());
        std::fflush(stdout);
    }
    void ClearBar() { m_bar.Clear(); }

private:
    bool m_bQuiet;
    CProgressBar m_bar;
};

// A detection run to its end; the pair found, or empty names.
bool Detect(wxString& in, wxString& out)
{
    CDetect detect(Product::kModelID, kProbeMs);
    detect.Search();
    RunUntil([&] { return !detect.IsRunning() || g_interrupted; }, [] {});
    if (g_interrupted)
        return false;
    in = detect.GetIn();
    out = detect.GetOut();
    return detect.IsFound();
}

// The instrument's port pair, an open stream on it, the one connection (engine) with a
// completed handshake and a session on it, or the exit status that says why not.
class CConnection : private IProgress
{
public:
    // How often the ports are looked for while an operation runs, in milliseconds.
    static constexpr long s_kFollowMs = 1000;

    CConnection(const SArgs& options, CCliListener& listener)
        : m_options(options), m_listener(listener), m_port(Product::kModelID)
    {
    }
    ~CConnection() override
    {
        m_pSession.reset();
        m_pEngine.reset();
        m_port.ClearOutStream();
        m_pStream.reset();
    }
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // 0 when connected; else the exit status.
    int Open()
    {
        Oskel::MIDI::CStreamSpec remembered;
        remembered.ConfigRead();
        wxString in = m_options.strIn.empty() ? remembered.m_strInName : Wide(m_options.strIn);
        wxString out = m_options.strOut.empty() ? remembered.m_strOutName : Wide(m_options.strOut);
        if (in == kNoName || out == kNoName || in.empty() || out.empty())
        {
            wxString foundIn;
            wxString foundOut;
            if (!Detect(foundIn, foundOut))
            {
                if (g_interrupted)
                    return kExitInterrupted;
                Error(Texts::NoInstrumentFoundHint());
                return kExitNoInstrument;
            }
            if (in == kNoName || in.empty())
                in = foundIn;
            if (out == kNoName || out.empty())
                out = foundOut;
        }
        m_strIn = in;
        m_strOut = out;
        if (const wxString missing = Missing(); !missing.empty())
        {
            Error(missing);
            return kExitNoInstrument;
        }
        m_pStream = Oskel::MIDI::CFactory::Get().Open(Oskel::MIDI::CStreamSpec(in, out, 8, 2048),
                                                      &m_port, wxID_ANY);
        if (!m_pStream || !m_pStream->IsOpen())
        {
            Error(Texts::UnableToOpenPorts(in, out));
            return kExitNoInstrument;
        }
        m_port.SetOutStream(*m_pStream);

        m_pEngine = std::make_unique<CEngine>(m_port, static_cast<IProgress&>(*this));
        RunUntil([&] { return m_pEngine->GetConnect() != CEngine::eHandshaking || g_interrupted; },
                 [] {});
        if (g_interrupted)
            return kExitInterrupted;
        switch (m_pEngine->GetConnect())
        {
        case CEngine::eConnected:
            m_pSession = std::make_unique<CSession>(*m_pEngine, m_listener);
            return kExitDone;
        case CEngine::eNoReply:
        case CEngine::eRefused: // answers meant for another program on the same ports
            Error(m_strStatus);
            return kExitNoInstrument;
        default:
            Error(m_strStatus);
            return kExitFailed;
        }
    }

    // Runs the session's operation to its end; its exit status. Ports that vanish meanwhile
    // end it at once.
    int Wait()
    {
        wxStopWatch sinceLook;
        RunUntil(
            [&]
            {
                if (m_pSession->IsRunning() && sinceLook.Time() >= s_kFollowMs)
                {
                    sinceLook.Start();
                    if (const wxString missing = MissingPorts(); !missing.empty())
                        m_pSession->Lose(Texts::DrumGone(missing));
                }
                return !m_pSession->IsRunning();
            },
            [&] { m_pSession->Cancel(); });
        m_listener.ClearBar();
        switch (m_pSession->GetResult())
        {
        case CSession::eDone:
            return kExitDone;
        case CSession::eCancelled:
            return kExitInterrupted;
        default:
            return m_pSession->GetReason() == CSession::eGone ? kExitNoInstrument : kExitFailed;
        }
    }

    CSession& GetSession() { return *m_pSession; }
    const CEngine& GetEngine() const { return *m_pEngine; }

private:
    // The ports of the pair that the MIDI service no longer lists, as the window names them
    // (in "…", out "…"); "" when both are listed.
    wxString MissingPorts() const
    {
        const auto inputs = Oskel::MIDI::ListDevices<Oskel::MIDI::CMIDIIn>();
        const auto outputs = Oskel::MIDI::ListDevices<Oskel::MIDI::CMIDIOut>();
        wxString gone;
        if (std::find(inputs.begin(), inputs.end(), m_strIn) == inputs.end())
            gone = "in \"" + m_strIn + "\"";
        if (std::find(outputs.begin(), outputs.end(), m_strOut) == outputs.end())
            gone += (gone.empty() ? "" : ", ") + wxString("out \"") + m_strOut + "\"";
        return gone;
    }

    // What of the pair is not listed by the MIDI service ("" when both are).
    wxString Missing() const
    {
        const auto inputs = Oskel::MIDI::ListDevices<Oskel::MIDI::CMIDIIn>();
        const auto outputs = Oskel::MIDI::ListDevices<Oskel::MIDI::CMIDIOut>();
        if (std::find(inputs.begin(), inputs.end(), m_strIn) == inputs.end())
            return Texts::InputNotFound(m_strIn);
        if (std::find(outputs.begin(), outputs.end(), m_strOut) == outputs.end())
            return Texts::OutputNotFound(m_strOut);
        return wxEmptyString;
    }

    // IProgress, for the engine's handshake: its texts are told only when it fails.
    void SetStatusLabel(const wxString& label) override { m_strStatus = label; }
    bool SetProgress(float) override { return false; }
    void OnConnect(bool) override {}
    void OnBusy() override {}
    void OnReady() override {}

    const SArgs& m_options;
    CCliListener& m_listener;
    Oskel::Port::CPortMIDI m_port;
    std::unique_ptr<Oskel::MIDI::CStream> m_pStream;
    std::unique_ptr<CEngine> m_pEngine;
    std::unique_ptr<CSession> m_pSession;
    wxString m_strIn;
    wxString m_strOut;
    wxString m_strStatus; // the handshake's last text
};

Bank::EKind KindOf(const std::string& kind)
{
    return kind == "kit" ? Bank::eKit : Bank::eDrum;
}

// ---- the commands ------------------------------------------------------------------------

int CmdPorts()
{
    // Without a MIDI service there are no ports to list, which is not the same as none.
    uint32_t client = 0;
    if (Oskel::MIDI::ClientCreate(&client) != Oskel::MIDI::eStatusOK)
    {
        Error(Texts::NoMidiService());
        return kExitNoInstrument;
    }
    Oskel::MIDI::CStreamSpec remembered;
    remembered.ConfigRead();
    for (const wxString& name : Oskel::MIDI::ListDevices<Oskel::MIDI::CMIDIIn>())
        std::printf("in  %c %s\n", name == remembered.m_strInName ? '*' : ' ',
                    Narrow(name).c_str());
    for (const wxString& name : Oskel::MIDI::ListDevices<Oskel::MIDI::CMIDIOut>())
        std::printf("out %c %s\n", name == remembered.m_strOutName ? '*' : ' ',
                    Narrow(name).c_str());
    return kExitDone;
}

int CmdDetect(const SArgs& options, bool remember)
{
    wxString in;
    wxString out;
    if (!Detect(in, out))
    {
        if (g_interrupted)
            return kExitInterrupted;
        Error(Texts::NoInstrumentFound());
        return kExitNoInstrument;
    }
    if (!options.bQuiet)
        std::printf("in  %s\nout %s\n", Narrow(in).c_str(), Narrow(out).c_str());
    if (remember)
        Oskel::MIDI::CStreamSpec(in, out, 8, 2048).ConfigWrite();
    return kExitDone;
}

int CmdInfo(const SArgs& options, CCliListener& listener)
{
    CConnection connection(options, listener);
    const int status = connection.Open();
    if (status != kExitDone)
        return status;
    const Protocol::CCtrl& ctrl = connection.GetEngine().GetCtrl();
    std::printf("software version: %u\nbuild: %u\nprogram-dump protocol version: %d\n"
                "kit banks: %u\ndrum banks: %u\n",
                ctrl.GetVersion(), ctrl.GetBuild(), ctrl.ProgDump_GetVersion(),
                Bank::GetBankCnt(connection.GetEngine().GetModel(), Bank::eKit),
                Bank::GetBankCnt(connection.GetEngine().GetModel(), Bank::eDrum));
    return kExitDone;
}

// A bank named on the command line, checked after the handshake (the bank count depends on
// the instrument's build).
bool ResolveBank(const Product::SModel& model, Bank::EKind kind, const std::string& text,
                 unsigned int& bank)
{
    wxString error;
    if (Bank::ParseBank(model, kind, Wide(text), bank, error))
        return true;
    Error(error);
    return false;
}

// Connects, resolves the bank and starts the operation; the exit status of it all.
template <class TStart>
int RunOnBank(const SArgs& options, CCliListener& listener, Bank::EKind kind,
              const std::string& bankText, TStart start)
{
    CConnection connection(options, listener);
    const int status = connection.Open();
    if (status != kExitDone)
        return status;
    unsigned int bank = 0;
    if (!ResolveBank(connection.GetEngine().GetModel(), kind, bankText, bank))
        return kExitUsage;
    start(connection.GetSession(), bank);
    const int result = connection.Wait();
    // A Send that did not end well names the copy that puts the bank (or the slot) back.
    const CSession& session = connection.GetSession();
    if (session.GetResult() != CSession::eDone && !session.GetSafetyCopy().empty())
    {
        Safety::SCopy copy;
        Safety::ParseFileName(wxFileName(session.GetSafetyCopy()).GetFullName(), copy);
        Error(Texts::RestoreHint(kind, bank, session.GetSafetyCopy(), copy.nSlot));
    }
    return result;
}

// A slot named on the command line ("12", "012"); false after telling why.
bool ResolveSlot(Bank::EKind kind, const std::string& text, unsigned int& slot)
{
    wxString error;
    if (Bank::ParseSlot(kind, Wide(text), slot, error))
        return true;
    Error(error);
    return false;
}

int CmdGet(const SArgs& options, CCliListener& listener, const std::string& kind,
           const std::string& bankText, const std::string& file, bool force)
{
    // A folder or a missing folder is told by the session's check of the target.
    if (wxFileName::FileExists(Wide(file)) && !force)
    {
        Error(Texts::ExistsUseForce(file));
        return kExitFailed;
    }
    if (options.strSlot.empty())
        return RunOnBank(options, listener, KindOf(kind), bankText,
                         [&](CSession& session, unsigned int bank)
                         { session.Get(KindOf(kind), bank, Wide(file), force); });
    unsigned int slot = 0;
    if (!ResolveSlot(KindOf(kind), options.strSlot, slot))
        return kExitUsage;
    return RunOnBank(options, listener, KindOf(kind), bankText,
                     [&](CSession& session, unsigned int bank)
                     { session.GetProgram(KindOf(kind), bank, slot, Wide(file), force); });
}

// The archive is checked before any port is opened: nothing is sent from a damaged or
// wrong-kind archive. The session checks it again right before sending.
bool CheckArchive(const std::string& file, Bank::EKind kind)
{
    const wxString problem = Bank::CheckForSend(Bank::ReadArchive(Wide(file)), kind);
    if (problem.empty())
        return true;
    Error(file + ": " + problem);
    return false;
}

// One program named on the command line: a program file, or ARCHIVE:SLOT. False after telling
// why it cannot be sent; otherwise source names it, its slot the one the program comes from.
bool ResolveProgram(Bank::EKind kind, const std::string& file, CSession::SProgramSource& source)
{
    const wxString path = Wide(file);
    const size_t colon = path.rfind(':');
    if (!wxFileName::FileExists(path) && colon != wxString::npos)
    {
        unsigned int from = 0;
        if (!ResolveSlot(kind, path.Mid(colon + 1).utf8_string(), from))
            return false;
        source.strFile = path.Left(colon);
        source.nFrom = static_cast<int>(from);
        source.nSlot = from;
        const Bank::SArchive archive = Bank::ReadArchive(source.strFile);
        const wxString problem = Bank::CheckForSend(archive, kind);
        if (!problem.empty())
        {
            Error(source.strFile + ": " + problem);
            return false;
        }
        if (std::none_of(archive.programs.begin(), archive.programs.end(),
                         [&](const Bank::SProgram& program) { return program.nEntry == from; }))
        {
            Error(Texts::NotInArchive(source.strFile, kind, from));
            return false;
        }
        return true;
    }
    const Bank::SProgram program = Bank::ReadProgramFile(kind, path);
    if (!program.strProblem.empty())
    {
        Error(file + ": " + program.strProblem);
        return false;
    }
    source.strFile = path;
    source.nSlot = program.nEntry;
    return true;
}

// Whether FILE names one program rather than a bank archive: a program file of the kind's
// extension, or ARCHIVE:SLOT.
bool NamesOneProgram(Bank::EKind kind, const std::string& file)
{
    const wxString path = Wide(file);
    if (wxFileName(path).GetExt().Lower() == Bank::GetProgramExt(kind))
        return true;
    const size_t colon = path.rfind(':');
    return !wxFileName::FileExists(path) && colon != wxString::npos &&
           wxFileName::FileExists(path.Left(colon));
}

int CmdSendProgram(const SArgs& options, CCliListener& listener, Bank::EKind kind,
                   const std::string& file, const std::string& bankText, bool verify,
                   bool safetyCopy)
{
    CSession::SProgramSource source;
    if (!ResolveProgram(kind, file, source))
        return kExitFailed;
    if (!options.strSlot.empty() && !ResolveSlot(kind, options.strSlot, source.nSlot))
        return kExitUsage;
    const wxString safetyDir = safetyCopy ? Safety::GetDefaultDir() : wxString();
    return RunOnBank(options, listener, kind, bankText,
                     [&](CSession& session, unsigned int bank)
                     { session.SendPrograms(kind, {source}, bank, verify, safetyDir); });
}

int CmdSend(const SArgs& options, CCliListener& listener, const std::string& kind,
            const std::string& file, const std::string& bankText, bool verify, bool safetyCopy)
{
    if (!options.strSlot.empty() || NamesOneProgram(KindOf(kind), file))
        return CmdSendProgram(options, listener, KindOf(kind), file, bankText, verify, safetyCopy);
    if (!CheckArchive(file, KindOf(kind)))
        return kExitFailed;
    const wxString safetyDir = safetyCopy ? Safety::GetDefaultDir() : wxString();
    return RunOnBank(options, listener, KindOf(kind), bankText,
                     [&](CSession& session, unsigned int bank)
                     { session.Send(KindOf(kind), Wide(file), bank, verify, safetyDir); });
}

// The bank's newest safety copy back into it.
int CmdUndo(const SArgs& options, CCliListener& listener, const std::string& kind,
            const std::string& bankText)
{
    const wxString dir = Safety::GetDefaultDir();
    bool none = false;
    const int status = RunOnBank(
        options, listener, KindOf(kind), bankText,
        [&](CSession& session, unsigned int bank)
        {
            const Safety::SCopy* newest = nullptr;
            const std::vector<Safety::SCopy> copies = Safety::List(dir);
            for (const Safety::SCopy& copy : copies) // oldest first
                if (copy.eKind == KindOf(kind) && copy.nBank == bank)
                    newest = &copy;
            if (newest == nullptr)
            {
                none = true;
                Error(Texts::NoSafetyCopyToUndo(Texts::BankLabel(KindOf(kind), bank), dir));
                session.Cancel(); // nothing runs: the session stays as it was
                return;
            }
            session.Undo(KindOf(kind), newest->strPath, bank, true);
        });
    return none ? kExitFailed : status;
}

int CmdVerify(const SArgs& options, CCliListener& listener, const std::string& kind,
              const std::string& file, const std::string& bankText)
{
    if (!CheckArchive(file, KindOf(kind)))
        return kExitFailed;
    return RunOnBank(options, listener, KindOf(kind), bankText,
                     [&](CSession& session, unsigned int bank)
                     { session.Verify(KindOf(kind), Wide(file), bank); });
}

// A bank of the instrument named as diff's B ("kit:C", "drum:U2"): true with kind and bank's
// text set. A file of that name is a file.
bool NamesBank(const std::string& text, Bank::EKind& kind, std::string& bank)
{
    for (const Bank::EKind candidate : {Bank::eKit, Bank::eDrum})
    {
        const std::string prefix = candidate == Bank::eKit ? "kit:" : "drum:";
        if (text.compare(0, prefix.size(), prefix) == 0 && !wxFileName::FileExists(Wide(text)))
        {
            kind = candidate;
            bank = text.substr(prefix.size());
            return true;
        }
    }
    return false;
}

// Prints the differences, one line per slot or as JSON; the exit status of a diff.
int ReportDifferences(Bank::EKind kind, const std::vector<Bank::SSlotDifference>& differences,
                      bool json)
{
    if (json)
    {
        nlohmann::json out;
        out["kind"] = kind == Bank::eKit ? "kit" : "drum";
        out["differences"] = nlohmann::json::array();
        for (const Bank::SSlotDifference& difference : differences)
            out["differences"].push_back(
                {{"slot", difference.nSlot},
                 {"state", difference.eState == Bank::ESlotState::eChanged ? "changed"
                           : difference.eState == Bank::ESlotState::eOnlyA ? "only-a"
                                                                           : "only-b"}});
        std::printf("%s\n", out.dump(2).c_str());
    }
    else
        for (const Bank::SSlotDifference& difference : differences)
            std::printf("%s: %s\n", Narrow(Texts::SlotName(kind, difference.nSlot)).c_str(),
                        Narrow(Texts::SlotState(difference.eState)).c_str());
    std::fflush(stdout);
    return differences.empty() ? kExitDone : kExitFailed;
}

int CmdDiff(const SArgs& options, const std::string& a, const std::string& b)
{
    // A bank of the instrument may be either side; the archive is read first in any case.
    Bank::EKind bankKind = Bank::eKit;
    std::string bankText;
    const bool bankIsA = NamesBank(a, bankKind, bankText);
    const bool bankIsB = !bankIsA && NamesBank(b, bankKind, bankText);
    if (bankIsA && NamesBank(b, bankKind, bankText))
    {
        Error(Texts::DiffNeedsAnArchive());
        return kExitUsage;
    }
    const std::string& archivePath = bankIsA ? b : a;
    const Bank::SArchive archive = Bank::ReadArchive(Wide(archivePath));
    if (!archive.bOk)
    {
        Error(archivePath + ": " + archive.strError);
        return kExitUsage;
    }
    if (!bankIsA && !bankIsB)
    {
        const Bank::SArchive other = Bank::ReadArchive(Wide(b));
        if (!other.bOk)
        {
            Error(b + ": " + other.strError);
            return kExitUsage;
        }
        if (other.eKind != archive.eKind)
        {
            Error(Texts::KindsNeverMix(Wide(a), archive.eKind, Wide(b), other.eKind));
            return kExitUsage;
        }
        return ReportDifferences(
            archive.eKind, Bank::CompareArchives(archive.eKind, archive, other), options.bJson);
    }
    if (archive.eKind != bankKind)
    {
        const wxString bank = Wide(bankIsA ? a : b);
        Error(bankIsA ? Texts::KindsNeverMix(bank, bankKind, Wide(archivePath), archive.eKind)
                      : Texts::KindsNeverMix(Wide(archivePath), archive.eKind, bank, bankKind));
        return kExitUsage;
    }
    // The session's own words stay quiet: stdout is the differences' alone.
    CCliListener quiet(true);
    CConnection connection(options, quiet);
    int status = connection.Open();
    if (status != kExitDone)
        return status;
    unsigned int bank = 0;
    if (!ResolveBank(connection.GetEngine().GetModel(), bankKind, bankText, bank))
        return kExitUsage;
    connection.GetSession().Compare(bankKind, Wide(archivePath), bank);
    status = connection.Wait();
    if (status != kExitDone)
        return status == kExitFailed ? kExitUsage : status;
    // The session compares the archive (its A) with the bank (its B).
    std::vector<Bank::SSlotDifference> differences = connection.GetSession().GetSlotDifferences();
    if (bankIsA)
        for (Bank::SSlotDifference& difference : differences)
            if (difference.eState != Bank::ESlotState::eChanged)
                difference.eState = difference.eState == Bank::ESlotState::eOnlyA
                                        ? Bank::ESlotState::eOnlyB
                                        : Bank::ESlotState::eOnlyA;
    return ReportDifferences(bankKind, differences, options.bJson);
}

int CmdBackup(const SArgs& options, CCliListener& listener, const std::string& dir)
{
    const wxString folder = Wide(dir);
    bool made = false;
    {
        wxLogNull quiet; // the reason is told below, once
        made = wxFileName::DirExists(folder) ||
               wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }
    if (!made)
    {
        Error(Texts::UnableToCreateFolder(folder));
        return kExitFailed;
    }
    CConnection connection(options, listener);
    int status = connection.Open();
    if (status != kExitDone)
        return status;
    connection.GetSession().Backup(folder);
    status = connection.Wait();
    // Each failure was named as it happened; the count and the banks once more at the end
    // (a folder refused before the first bank was named already).
    const wxString outcome = connection.GetSession().DescribeBackup(folder);
    if (connection.GetSession().GetReason() == CSession::eTarget)
        return status;
    if (!connection.GetSession().GetErrors().empty())
        Error(outcome);
    else if (status == kExitDone && !options.bQuiet)
        std::printf("%s\n", outcome.utf8_str().data());
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    // File names of any characters, on Windows too.
    Oskel::Platform::CUtf8Argv utf8(argc, argv);
    const Oskel::Platform::CUtf8Console console;
    SArgs args;
    if (const int status = Parse(utf8.Argc(), utf8.Argv(), args); status >= 0)
        return status;

    // A closed terminal (SIGHUP) stops a command as Ctrl+C does: the operation is cancelled,
    // what it left is told and the working folder is removed.
    const Oskel::Platform::CQuitWatch quitWatch([] { g_interrupted = true; });
    wxConvFileName = &g_fileNames;
    wxInitializer toolkit;
    if (!toolkit.IsOk())
    {
        Error(Texts::ToolkitFailed());
        return kExitFailed;
    }
    Oskel::OpenConfigStore(*wxAppConsole::GetInstance(), kAppName);

    CCliListener listener(args.bQuiet);
    int status = kExitUsage;
    switch (args.eCommand)
    {
    case ECommand::ePorts:
        status = CmdPorts();
        break;
    case ECommand::eDetect:
        status = CmdDetect(args, args.bRemember);
        break;
    case ECommand::eInfo:
        status = CmdInfo(args, listener);
        break;
    case ECommand::eGet:
        status = CmdGet(args, listener, args.strKind, args.strBank, args.strFile, args.bForce);
        break;
    case ECommand::eSend:
        status = CmdSend(args, listener, args.strKind, args.strFile, args.strBank, args.bVerify,
                         args.bSafetyCopy);
        break;
    case ECommand::eVerify:
        status = CmdVerify(args, listener, args.strKind, args.strFile, args.strBank);
        break;
    case ECommand::eBackup:
        status = CmdBackup(args, listener, args.strDir);
        break;
    case ECommand::eUndo:
        status = CmdUndo(args, listener, args.strKind, args.strBank);
        break;
    case ECommand::eDiff:
        status = CmdDiff(args, args.strFile, args.strOther);
        break;
    case ECommand::eShow: // kettro-cli answers it itself
        break;
    }

    // Detaching the store writes what detect --remember stored.
    std::unique_ptr<wxConfigBase>(wxConfigBase::Set(nullptr)).reset();
    if (g_interrupted && status != kExitNoInstrument)
        return kExitInterrupted;
    return status;
}
