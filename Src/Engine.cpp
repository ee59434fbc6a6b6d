/*
 * Runs the handshake with the drum and, once it succeeds with the expected dump version, hands
 * bank transfers to a manager. The constructor starts the handshake and Ctrl_OnDone receives its
 * result, creating m_pManager on a match; the bank commands, Abort and the busy queries test that
 * pointer first. Kit and drum commands meet in BankUpload and BankDownload, which fill a
 * configuration, let the user choose through the dialogs, remember the folder and bank, and then
 * start the transfer.
 */
#include "Engine.h"

#include <Oskel/Port/PortMIDI.h>

#include "IBankDialogs.h"
#include "IProgress.h"
#include "Manager.h"
#include "Product.h"

CEngine::CEngine(IBankDialogs* dialogs, Oskel::Port::CPortMIDI& port, IProgress& progress,
                 const wxString& workingDir)
    : m_pDialogs(dialogs), m_port(port), m_progress(progress),
      m_pCtrl(std::make_unique<Protocol::CCtrl>(port, *this)), m_strWorkingDir(workingDir)
{
    m_progress.SetStatusLabel("Handshaking...");
    // Set before the start, since Ctrl_OnDone drops a report that arrives in any other state.
    m_nState = s_kAwaitHandshake;
    m_pCtrl->HandshakeAsync();
}

CEngine::~CEngine()
{
    // Left to themselves the members would go in reverse order, manager first; here the handshake
    // object, which was given this engine to report to, goes first.
    m_pCtrl.reset();
    m_pManager.reset();
}

// Every completion report is handled: a late successful handshake after a time-out still
// connects.
void CEngine::Ctrl_OnDone(Protocol::ICtrl::EResult result, unsigned int build)
{
    if (m_nState != s_kAwaitHandshake)
        return;
    if (result == Protocol::ICtrl::eNoReply)
    {
        m_progress.SetStatusLabel(s_kNoReplyText);
        return;
    }
    if (result != Protocol::ICtrl::eSuccess)
    {
        m_progress.SetStatusLabel(wxString::Format("Unable to connect to drum: %s",
                                                   Protocol::CCtrl::GetResultString(result)));
        return;
    }

    Product::SetBuild(build);
    const bool supported = m_pCtrl->ProgDump_IsSupported();
    const int version = supported ? m_pCtrl->ProgDump_GetVersion() : 0;
    // The old manager goes before a new one is made on the same port, and a failed version check
    // leaves none.
    m_pManager.reset();

    bool connected = false;
    // Only an equal version connects: with 5 expected, 6 asks for a newer Manager and 4 for a
    // newer drum OS.
    if (!supported)
        m_progress.SetStatusLabel("ERROR: ProgDump not supported. Please restart drum.");
    else if (version > s_kProgDumpVersion)
        m_progress.SetStatusLabel(wxString::Format(
            "ERROR: Please upgrade your Manager (PD %d > %d).", version, s_kProgDumpVersion));
    else if (version < s_kProgDumpVersion)
        m_progress.SetStatusLabel(wxString::Format(
            "ERROR: Please upgrade your drum OS. (PD %d < %d)", version, s_kProgDumpVersion));
    else
    {
        m_progress.SetStatusLabel("Ready to roll");
        m_pManager = std::make_unique<CManager>(m_port, m_progress);
        connected = true;
    }
    m_progress.OnConnect(connected);
}

void CEngine::Abort()
{
    if (m_pManager)
        m_pManager->Cancel();
}

bool CEngine::IsBusy() const
{
    return m_pManager && m_pManager->IsBusy();
}

bool CEngine::IsSending() const
{
    return m_pManager && (m_pManager->GetState() == CManager::ePerfDownload ||
                          m_pManager->GetState() == CManager::ePatchDownload);
}

SConfig CEngine::S_PerfGetConfig()
{
    // The leading :: picks the free function; without it the static member would call itself
    // without end.
    return ::S_PerfGetConfig();
}

SConfig CEngine::S_PatchGetConfig()
{
    return ::S_PatchGetConfig();
}

void CEngine::PerfBankUpload()
{
    BankUpload(ePerf);
}

void CEngine::PatchBankUpload()
{
    BankUpload(ePatch);
}

void CEngine::PerfBankDownload()
{
    PerfBankDownload(wxEmptyString);
}

void CEngine::PatchBankDownload()
{
    PatchBankDownload(wxEmptyString);
}

void CEngine::PerfBankDownload(const wxString& file)
{
    BankDownload(ePerf, file);
}

void CEngine::PatchBankDownload(const wxString& file)
{
    BankDownload(ePatch, file);
}

void CEngine::BankUpload(EEntity entity)
{
    if (!m_pManager || m_pDialogs == nullptr)
        return;
    SConfig config = entity == ePerf ? S_PerfGetConfig() : S_PatchGetConfig();
    config.strPath = m_strWorkingDir;
    config.nBank = m_nBank;
    if (!m_pDialogs->ChooseBankUpload(config))
        return;
    // Remembered before the manager is checked again, so the choice lasts even if no transfer can
    // start.
    m_strWorkingDir = config.strPath;
    m_nBank = config.nBank;
    const unsigned int bank = config.nBank;
    const wxString file = config.strFile;
    // A handshake that ended while the dialog was open may have replaced the bank manager.
    if (!m_pManager)
        return;
    // The manager takes bank then file here, but file then bank for the downloads.
    if (entity == ePerf)
        m_pManager->PerfBankUpload(bank, file);
    else
        m_pManager->PatchBankUpload(bank, file);
}

void CEngine::BankDownload(EEntity entity, const wxString& file)
{
    if (!m_pManager || m_pDialogs == nullptr)
        return;
    SConfig config = entity == ePerf ? S_PerfGetConfig() : S_PatchGetConfig();
    config.strPath = m_strWorkingDir;
    config.nBank = m_nBank;
    if (!file.empty())
        config.strFile = file;
    if (!m_pDialogs->ChooseBankDownload(config))
        return;
    m_strWorkingDir = config.strPath;
    m_nBank = config.nBank;
    const unsigned int bank = config.nBank;
    const wxString chosen = config.strFile;
    if (!m_pManager)
        return;
    // With both options off the window is not asked; otherwise a true result means it has taken
    // over, and no transfer starts here.
    if ((config.bSafetyCopy || config.bVerify) &&
        m_pDialogs->TakeOverSend(entity == ePerf ? Bank::eKit : Bank::eDrum, config))
        return;
    if (entity == ePerf)
        m_pManager->PerfBankDownload(chosen, bank);
    else
        m_pManager->PatchBankDownload(chosen, bank);
}
