// Application base: configuration store, handlers, front/visibility.
#include "Oskel/Application.h"
#include "Oskel/Config.h"
#include "Oskel/MIDI/Stream.h"

#include <wx/config.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include <memory>

namespace Oskel
{

namespace
{
const wxPoint kDefaultPos(44, 22);
const wxSize kDefaultSize(800, 600);
const wxSize kMinSize(100, 50);
const wxSize kNoMaxSize(-1, -1);
} // namespace

CApplication* CApplication::s_pSelf = nullptr;

wxIMPLEMENT_CLASS(CApplication, wxApp);

wxBEGIN_EVENT_TABLE(CApplication, wxApp) wxEND_EVENT_TABLE();

CApplication::CApplication() : CApplication(wxString("Application")) {}

CApplication::CApplication(const wxString& name) : m_strName(name)
{
    s_pSelf = this;
}

CApplication::CApplication(const wxString& name, std::uint32_t version, std::uint32_t build,
                           std::uint32_t patchLevel)
    : m_strName(name), m_nVersion(version), m_nBuild(build), m_nPatchLevel(patchLevel)
{
    s_pSelf = this;
}

CApplication::~CApplication()
{
    if (s_pSelf == this)
        s_pSelf = nullptr;
}

bool CApplication::OnInit()
{
    m_defaultPos = kDefaultPos;
    m_defaultSize = kDefaultSize;
    m_minSize = kMinSize;
    m_maxSize = kNoMaxSize;

    m_pConfig = OpenConfigStore(*this, m_strName);
    // A MIDI stream opened without an event handler reports to the main window.
    MIDI::SetDefaultHandler([]() -> wxEvtHandler*
                            { return wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr; });

    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
#if wxUSE_LIBJPEG // the Windows build's toolkit leaves JPEG out: no picture of ours is one
    wxImage::AddHandler(new wxJPEGHandler);
#endif
    wxImage::AddHandler(new wxGIFHandler);

    wxXmlResource::Get()->InitAllHandlers();
    return true;
}

int CApplication::OnExit()
{
    CAppExit::S_OnAppExit();

    // Detaching the global store and deleting it writes every setting out.
    std::unique_ptr<wxConfigBase> config(wxConfigBase::Set(nullptr));
    config.reset();

    return wxApp::OnExit();
}

void CApplication::BringToFront(wxWindow* /*window*/)
{
    // There is no process-wide "front application" on X11 or Wayland; raising the
    // top-level window is what the window manager lets a program ask for.
    auto* top = wxDynamicCast(GetTopWindow(), wxTopLevelWindow);
    if (top == nullptr || !top->IsShown())
        return;
    if (top->IsIconized())
        top->Iconize(false);
    top->Raise();
}

bool CApplication::IsMainWindowVisible() const
{
    const wxWindow* top = GetTopWindow();
    return top != nullptr && top->IsShown();
}

} // namespace Oskel
