// The program's application object: single instance, main window, working folder.
#pragma once

#include "Oskel/Application.h"

#include <memory>

class wxSingleInstanceChecker;

class CApp : public Oskel::CApplication
{
public:
    CApp();
    ~CApp() override;

    // Opens the store, refuses a second instance for this user ("Kettro Manager is already
    // running." and false), loads the embedded UI resource and creates the main window.
    bool OnInit() override;
    // Releases the lock, then runs the base's exit (hooks, configuration written).
    int OnExit() override;

    // True when no other instance runs for this user; the lock is kept until OnExit.
    bool IsSingleInstance();
    // Builds, configures, shows and runs the main window.
    void CreateMainWindow();
    static void BringToFront();

    // "WorkingDir" in the store's *current* group, "" when missing. Neither sets a group:
    // once the MIDI settings have been read, the current group is "/MIDI/Out/", and that is
    // where stored folders already live.
    wxString LoadWorkingDir();
    void SaveWorkingDir(const wxString& folder);

private:
    std::unique_ptr<wxSingleInstanceChecker> m_pChecker;

    wxDECLARE_CLASS(CApp);
    wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(CApp);
