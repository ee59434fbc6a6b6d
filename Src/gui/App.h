// The program's application object: single instance, main window, working folder.
#pragma once

#include "CmdLine.h"
#include "Oskel/Application.h"

#include <wx/iconbndl.h>

#include <memory>

class CFrmMain;
class CInstanceLink;
class CMidiMonitor;
class wxSingleInstanceChecker;
namespace Oskel::Platform
{
class CQuitWatch;
}

class CApp : public Oskel::CApplication
{
public:
    CApp();
    ~CApp() override;

    // Opens the store. A later start of this user hands its request (raise the window, open
    // its bank file) to the running instance and ends with 0; only when no instance answers
    // does it show "Kettro Manager is already running." and return false. The first start
    // loads the embedded UI resource, creates the main window and serves later starts.
    bool OnInit() override;
    // 0 at once for a start that handed over; otherwise the event loop.
    int OnRun() override;
    // Stops serving later starts, releases the lock, then runs the base's exit (hooks,
    // configuration written).
    int OnExit() override;
    // Gives every top-level window that has no icon the program's own as it is shown.
    int FilterEvent(wxEvent& event) override;

    // True when no other instance runs for this user; the lock is kept until OnExit.
    bool IsSingleInstance();
    // Builds, configures, shows and runs the main window.
    void CreateMainWindow();
    static void BringToFront();

    // The log of the MIDI monitor, kept from start to end whether its window is open or not.
    CMidiMonitor& GetMidiMonitor() { return *m_pMidiMonitor; }

    // "WorkingDir" in the store's *current* group, "" when missing. Neither sets a group:
    // once the MIDI settings have been read, the current group is "/MIDI/Out/", and that is
    // where stored folders already live.
    wxString LoadWorkingDir();
    void SaveWorkingDir(const wxString& folder);

private:
    // The program's command line (argv of the toolkit).
    CCmdLine::SConfig ParseCommandLine();
    // A request of a later start: raise the main window, open the file when one is given.
    void OnHandOver(const wxString& file);

    std::unique_ptr<wxSingleInstanceChecker> m_pChecker;
    std::unique_ptr<CMidiMonitor> m_pMidiMonitor;
    std::unique_ptr<CInstanceLink> m_pInstanceLink;
    std::unique_ptr<Oskel::Platform::CQuitWatch> m_pQuitWatch;
    CCmdLine::SConfig m_config;
    wxIconBundle m_icons;
    bool m_bHandedOver = false;

    wxDECLARE_CLASS(CApp);
    wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(CApp);
