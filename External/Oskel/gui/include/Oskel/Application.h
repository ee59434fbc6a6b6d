// Application base class of the support library: name and version, the configuration store,
// image and XRC handlers, main-window geometry and its persistence, and the exit hooks.
#pragma once

#include <wx/app.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>

class wxConfigBase;
class wxWindow;

namespace Oskel
{

// Window-state keys in the configuration store.
extern const wxString s_kWinRegPath;  // "/Window", absolute group
extern const wxString s_kWinMaximize; // "IsMaximized", bool
extern const wxString s_kWinPosX;     // "PosX", long
extern const wxString s_kWinPosY;     // "PosY", long
extern const wxString s_kWinSizeX;    // "SizeX", long
extern const wxString s_kWinSizeY;    // "SizeY", long

// A hook that runs once when the application exits. The constructor registers the hook in a
// process-wide list that does not own it; the hook is never unregistered, so it must stay alive
// until the hooks have run (S_OnAppExit, called by CApplication::OnExit). GUI thread only.
class CAppExit
{
public:
    CAppExit();
    virtual ~CAppExit() = default;
    CAppExit(const CAppExit&) = delete;
    CAppExit& operator=(const CAppExit&) = delete;

    virtual void OnAppExit() = 0;

    // Runs every registered hook in the order of registration, then empties the list;
    // a second call does nothing.
    static void S_OnAppExit();
};

// Base of the program's application object. Exactly one exists per process (S_Get).
// Geometry values are in pixels; a maximum size of -1 × -1 means no maximum.
class CApplication : public wxApp
{
public:
    CApplication();
    explicit CApplication(const wxString& name);
    CApplication(const wxString& name, std::uint32_t version, std::uint32_t build,
                 std::uint32_t patchLevel);
    ~CApplication() override;

    static CApplication* S_Get() { return s_pSelf; }

    wxString GetName() const { return m_strName; }
    std::uint32_t GetVersion() const { return m_nVersion; }
    std::uint32_t GetBuild() const { return m_nBuild; }
    std::uint32_t GetPatchLevel() const { return m_nPatchLevel; }

    // The toolkit's global configuration store; null before OnInit, dangling after OnExit.
    wxConfigBase* GetConfig() const { return m_pConfig; }

    // Sets the geometry defaults, opens the configuration store under vendor "Velmar" and the
    // application's name, registers the image and XRC handlers. Always true.
    bool OnInit() override;
    // Runs the exit hooks, writes and closes the configuration store.
    int OnExit() override;

    // Raises the application's top window; the argument is not used. Failure is ignored.
    void BringToFront(wxWindow* window);
    // Whether the application's top window exists and is shown.
    bool IsMainWindowVisible() const;

    wxSize GetMinSize() const { return m_minSize; }
    wxSize GetMaxSize() const { return m_maxSize; }
    void SetMinSize(const wxSize& size) { m_minSize = size; }
    void SetMaxSize(const wxSize& size) { m_maxSize = size; }
    void SetDefaultSize(const wxSize& size) { m_defaultSize = size; }
    void SetDefaultPosition(const wxPoint& pos) { m_defaultPos = pos; }

    // Window state in the group "/Window" of the configuration store (the store's current
    // group is left there). A position "lies on a display" when the toolkit's display lookup
    // finds one for it; sizes are clamped to that display's full geometry.
    bool IsWindowStateValid();
    void LoadWindowState(wxPoint& pos, wxSize& size, bool* pMaximized);
    void SaveWindowState(const wxPoint& pos, const wxSize& size, bool maximized);
    void CenterInScreen(wxPoint& pos, const wxSize& size) const;
    void RestrictPosToScreen(wxPoint& pos) const;
    void RestrictSizeToScreen(const wxPoint& pos, wxSize& size) const;

private:
    wxConfigBase* m_pConfig = nullptr; // not owned: the toolkit's global store
    wxString m_strName;
    std::uint32_t m_nVersion = 0;
    std::uint32_t m_nBuild = 0;
    std::uint32_t m_nPatchLevel = 0;
    wxPoint m_defaultPos{0, 0};
    wxSize m_defaultSize{0, 0};
    wxSize m_minSize{0, 0};
    wxSize m_maxSize{0, 0};

    static CApplication* s_pSelf;

    wxDECLARE_CLASS(CApplication);
    wxDECLARE_EVENT_TABLE();
};

} // namespace Oskel
