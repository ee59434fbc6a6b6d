// Main window: creation from the resource, IProgress, About, Cancel, paint and close.
#include "FrmMain.h"

#include "MenuHandler.h"
#include "ToolBarHandler.h"

#include "Oskel/Application.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

namespace
{
const char* const kAppName = "Kettro Manager";
const double kVersion = 1.26;
const int kBuild = 70;
const char* const kNotice = "Bank librarian for the Kettro drum module.\n"
                            "Copyright \u00a9 Velmar. All rights reserved.";

const char* const kStatusSelectPorts = "Please select MIDI ports to get started";
const char* const kConnected = "Connected";
const char* const kDisconnected = "Disconnected";

// The backdrop, and so the client area, measures 510 × 290.
const wxSize kBackdropSize(510, 290);
const char* const kBackdropResource = "ID_BITMAP_BACKDROP";

const int kConnectedTextShrink = 12; // pixels
const int kConnectedTextPoints = 11;
const int kStatusLift = 2; // pixels
} // namespace

wxIMPLEMENT_CLASS(CFrmMain, wxFrame);

// clang-format off
wxBEGIN_EVENT_TABLE(CFrmMain, wxFrame)
    EVT_MENU(wxID_ABOUT, CFrmMain::OnAbout)
    EVT_MENU(wxID_EXIT, CFrmMain::OnMenuExit)
    EVT_BUTTON(XRCID("ID_BUTTON_CANCEL"), CFrmMain::OnButtonCancel)
    EVT_PAINT(CFrmMain::OnPaint)
    EVT_CLOSE(CFrmMain::OnClose)
wxEND_EVENT_TABLE();
// clang-format on

CFrmMain::CFrmMain() = default;

CFrmMain::CFrmMain(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                   const wxSize& size, long style)
{
    Create(parent, id, title, pos, size, style);
    if (const Oskel::CApplication* app = Oskel::CApplication::S_Get())
        SetMinSize(app->GetMinSize());
}

CFrmMain::~CFrmMain()
{
    Dispose();
}

bool CFrmMain::Create(wxWindow* parent, int /*id*/, const wxString& title, const wxPoint& pos,
                      const wxSize& size, long /*style*/)
{
    // The whole area is painted by OnPaint; no erase in between.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxXmlResource::Get()->LoadFrame(this, parent, "ID_CFRMMAIN");
    SetTitle(title);
    Move(pos);
    SetSize(size);

    m_pGauge = XRCCTRL(*this, "ID_GAUGE", wxGauge);
    m_pButtonCancel = XRCCTRL(*this, "ID_BUTTON_CANCEL", wxButton);
    m_pTextStatus = XRCCTRL(*this, "ID_TEXT_STATUS", wxStaticText);
    m_pTextConnected = XRCCTRL(*this, "ID_TEXT_CONNECTED", wxStaticText);
    m_pBitmapConnected = XRCCTRL(*this, "ID_BITMAP_CONNECTED", wxStaticBitmap);
    m_pBitmapNotConnected = XRCCTRL(*this, "ID_BITMAP_NOT_CONNECTED", wxStaticBitmap);
    m_pButtonCancel->Disable();

    m_pToolBarHandler = std::make_unique<CToolBarHandler>();
    m_pBackdrop = std::make_unique<wxBitmap>(wxXmlResource::Get()->LoadBitmap(kBackdropResource));
    m_pMenuHandler =
        std::make_unique<CMenuHandler>(GetMenuBar(), m_pToolBarHandler.get(), m_config);

    // The controls stand at fixed places on the backdrop, so the client area takes its size.
    // The menu bar and the window frame come on top of it on desktops that put them in the
    // window.
    SetClientSize(kBackdropSize);
    Layout();

    wxSize connectedSize = m_pTextConnected->GetSize();
    wxFont font = m_pTextConnected->GetFont();
    font.SetPointSize(kConnectedTextPoints);
    m_pTextConnected->SetFont(font);
    // Wide enough for the longer of the two labels in the new font, less the margin that the
    // resource's default size leaves.
    const int labelWidth = std::max(m_pTextConnected->GetTextExtent(kDisconnected).x,
                                    m_pTextConnected->GetTextExtent(kConnected).x);
    connectedSize.x = std::max(connectedSize.x - kConnectedTextShrink, labelWidth);
    connectedSize.y = std::max(connectedSize.y, m_pTextConnected->GetTextExtent(kDisconnected).y);
    m_pTextConnected->SetSize(connectedSize);

    const wxPoint statusPos = m_pTextStatus->GetPosition();
    m_pTextStatus->Move(statusPos.x, statusPos.y - kStatusLift);
    Layout();

    CFrmMain::SetStatusLabel(kStatusSelectPorts);
    return true;
}

void CFrmMain::SetConfig(const CCmdLine::SConfig& config)
{
    m_config = config;
}

void CFrmMain::PreRun()
{
    if (m_pMenuHandler)
        m_pMenuHandler->OnInit();
    SetProgress(0);
}

void CFrmMain::Run()
{
    // No MIDI port pair is open yet: the window waits, disconnected, for the user's choice.
    OnConnect(false);
    SetStatusLabel(kStatusSelectPorts);
}

void CFrmMain::Dispose()
{
    m_pMenuHandler.reset();
    m_pToolBarHandler.reset();
    m_pBackdrop.reset();
}

void CFrmMain::SetStatusLabel(const wxString& label)
{
    m_pTextStatus->SetLabel(label);
}

void CFrmMain::ShowDialog(const wxString& caption, const wxString& message, EDlgMode mode)
{
    const long icon = mode == eDlgError ? wxICON_ERROR : wxICON_INFORMATION;
    wxMessageDialog dialog(this, message, caption, wxOK | icon);
    dialog.ShowModal();
}

bool CFrmMain::SetProgress(float percent)
{
    // Truncated to whole steps; kept inside the gauge's range (also for NaN).
    const int range = m_pGauge->GetRange();
    const double value = range / 100.0 * percent;
    int steps = 0;
    if (value >= range)
        steps = range;
    else if (value > 0)
        steps = static_cast<int>(value);
    m_pGauge->SetValue(steps);

    if (m_bCancel)
    {
        m_bCancel = false;
        return true;
    }
    return false;
}

void CFrmMain::OnConnect(bool connected)
{
    m_bConnected = connected;
    m_pBitmapConnected->Show(connected);
    m_pBitmapNotConnected->Show(!connected);
    m_pTextConnected->SetLabel(connected ? kConnected : kDisconnected);
    if (m_pMenuHandler)
    {
        if (connected)
            m_pMenuHandler->OnConnect();
        else
            m_pMenuHandler->OnDisconnect();
    }
}

void CFrmMain::OnBusy()
{
    m_bBusy = true;
    m_pButtonCancel->Enable();
    if (m_pMenuHandler)
        m_pMenuHandler->OnBusy();
}

void CFrmMain::OnReady()
{
    m_bBusy = false;
    m_pButtonCancel->Disable();
    if (m_pMenuHandler)
        m_pMenuHandler->OnReady();
}

void CFrmMain::IEngine_OnDropBank(const wxString& /*path*/)
{
    // Dropped banks go to the engine, which exists only once a MIDI port pair is open;
    // until then a drop is ignored.
}

void CFrmMain::OnAbout(wxCommandEvent& /*event*/)
{
    const wxString message = wxString::Format("%s v%.02f build %d.", kAppName, kVersion, kBuild) +
                             "\n\n" + wxString::FromUTF8(kNotice); // UTF-8 whatever the locale
    wxMessageBox(message, wxString::Format("About %s", kAppName), wxOK | wxICON_INFORMATION, this);
}

void CFrmMain::OnMenuExit(wxCommandEvent& /*event*/)
{
    Destroy();
}

void CFrmMain::OnButtonCancel(wxCommandEvent& /*event*/)
{
    m_bCancel = true;
}

void CFrmMain::OnPaint(wxPaintEvent& /*event*/)
{
    wxPaintDC dc(this);
    if (m_pBackdrop && m_pBackdrop->IsOk())
        dc.DrawBitmap(*m_pBackdrop, 0, 0, false);
    else
        dc.Clear();
}

void CFrmMain::OnClose(wxCloseEvent& /*event*/)
{
    Destroy();
}
