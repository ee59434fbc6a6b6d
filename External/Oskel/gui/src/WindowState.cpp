// Window state in the configuration store, kept on a display.
#include "Oskel/Application.h"

#include <wx/config.h>
#include <wx/display.h>

#include <algorithm>

namespace Oskel
{

const wxString s_kWinRegPath = "/Window";
const wxString s_kWinMaximize = "IsMaximized";
const wxString s_kWinPosX = "PosX";
const wxString s_kWinPosY = "PosY";
const wxString s_kWinSizeX = "SizeX";
const wxString s_kWinSizeY = "SizeY";

namespace
{
// Where a window lands whose position lies on no display.
const wxPoint kFallbackPos(44, 22);
// A window whose top is at or above this line would sit under a menu bar or panel.
constexpr int kTopLimit = 21;

// The full geometry of the display that holds pos; false when no display does.
bool DisplayAt(const wxPoint& pos, wxRect& rect)
{
    const int index = wxDisplay::GetFromPoint(pos);
    if (index == wxNOT_FOUND)
        return false;
    rect = wxDisplay(static_cast<unsigned>(index)).GetGeometry();
    return true;
}

// Centre of the display rectangle for a window of the given size; the divisions truncate
// toward zero.
wxPoint Centred(const wxRect& display, const wxSize& size)
{
    return wxPoint(display.x + (display.width - size.x) / 2,
                   display.y + (display.height - size.y) / 2);
}

wxSize ClampToDisplay(const wxSize& size, const wxRect& display, const wxSize& minSize)
{
    return wxSize(std::max(minSize.x, std::min(size.x, display.width)),
                  std::max(minSize.y, std::min(size.y, display.height)));
}
} // namespace

bool CApplication::IsWindowStateValid()
{
    m_pConfig->SetPath(s_kWinRegPath);
    long value = 0;
    return m_pConfig->Read(s_kWinPosX, &value) && m_pConfig->Read(s_kWinPosY, &value) &&
           m_pConfig->Read(s_kWinSizeX, &value) && m_pConfig->Read(s_kWinSizeY, &value);
}

void CApplication::LoadWindowState(wxPoint& pos, wxSize& size, bool* pMaximized)
{
    if (!IsWindowStateValid()) // also sets the current group to "/Window"
    {
        pos = m_defaultPos;
        size = m_defaultSize;
        CenterInScreen(pos, size);
        if (pos.y <= kTopLimit)
            pos.y = kTopLimit + 1;
        return;
    }

    bool maximized = false;
    m_pConfig->Read(s_kWinMaximize, &maximized, false);
    if (pMaximized != nullptr)
        *pMaximized = maximized;

    long x = m_defaultPos.x, y = m_defaultPos.y;
    m_pConfig->Read(s_kWinPosX, &x, m_defaultPos.x);
    m_pConfig->Read(s_kWinPosY, &y, m_defaultPos.y);
    pos = wxPoint(static_cast<int>(x), static_cast<int>(y));
    RestrictPosToScreen(pos);

    long width = m_defaultSize.x, height = m_defaultSize.y;
    m_pConfig->Read(s_kWinSizeX, &width, m_defaultSize.x);
    m_pConfig->Read(s_kWinSizeY, &height, m_defaultSize.y);
    size = wxSize(std::max(static_cast<int>(width), m_minSize.x),
                  std::max(static_cast<int>(height), m_minSize.y));
    RestrictSizeToScreen(pos, size);

    if (m_maxSize.x != -1 && m_maxSize.y != -1)
        size = wxSize(std::min(size.x, m_maxSize.x), std::min(size.y, m_maxSize.y));

    if (!maximized && pos.y <= kTopLimit)
        pos.y = kTopLimit + 1;
}

void CApplication::SaveWindowState(const wxPoint& pos, const wxSize& size, bool maximized)
{
    m_pConfig->SetPath(s_kWinRegPath);
    m_pConfig->Write(s_kWinMaximize, maximized);

    wxPoint p = pos;
    RestrictPosToScreen(p);
    m_pConfig->Write(s_kWinPosX, static_cast<long>(p.x));
    m_pConfig->Write(s_kWinPosY, static_cast<long>(p.y));

    // The size fits the display that holds the written position; no maximum applies here.
    wxRect display;
    const wxSize written =
        DisplayAt(p, display) ? ClampToDisplay(size, display, m_minSize) : m_defaultSize;
    m_pConfig->Write(s_kWinSizeX, static_cast<long>(written.x));
    m_pConfig->Write(s_kWinSizeY, static_cast<long>(written.y));
}

void CApplication::CenterInScreen(wxPoint& pos, const wxSize& size) const
{
    wxRect display;
    if (DisplayAt(pos, display))
        pos = Centred(display, size);
}

void CApplication::RestrictPosToScreen(wxPoint& pos) const
{
    wxRect display;
    if (!DisplayAt(pos, display))
        pos = kFallbackPos;
}

void CApplication::RestrictSizeToScreen(const wxPoint& pos, wxSize& size) const
{
    wxRect display;
    if (DisplayAt(pos, display))
        size = ClampToDisplay(size, display, m_minSize);
    else
        size = m_defaultSize;
}

} // namespace Oskel
