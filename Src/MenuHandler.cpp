// Command state of the main window.
#include "MenuHandler.h"

#include "ToolBarHandler.h"

#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

CMenuHandler::CMenuHandler(wxMenuBar* menuBar, CToolBarHandler* toolBar,
                           const CCmdLine::SConfig& /*config*/)
    : m_pMenuBar(menuBar), m_pToolBar(toolBar)
{
}

// Only the device items are switched off here; the MIDI items and the open command keep the state
// their resource gave them until a later event sets it.
void CMenuHandler::OnInit()
{
    Enable_Device(false);
}

void CMenuHandler::OnConnect()
{
    Enable_MIDI(true);
    Enable_Device(true);
}

void CMenuHandler::OnDisconnect()
{
    Enable_MIDI(true);
    Enable_Device(false);
}

void CMenuHandler::OnBusy()
{
    Enable_MIDI(false);
    Enable_Device(false);
    EnablePair("ID_MENUITEM_OPEN_BANK_FILE", nullptr, false);
}

// Sets fixed states instead of restoring those from before OnBusy, so the device commands come on
// whatever they were earlier.
void CMenuHandler::OnReady()
{
    Enable_MIDI(true);
    Enable_Device(true);
    EnablePair("ID_MENUITEM_OPEN_BANK_FILE", nullptr, true);
}

void CMenuHandler::Enable_MIDI(bool enable)
{
    EnablePair("ID_MENUITEM_MIDI_TEST", "ID_TOOL_MIDI_TEST", enable);
    EnablePair("ID_MENUITEM_MIDI_PORTS", "ID_TOOL_MIDI_PORTS", enable);
}

void CMenuHandler::Enable_Device(bool enable)
{
    EnablePair("ID_MENUITEM_PERF_BANK_DOWNLOAD", "ID_TOOL_PERF_BANK_DOWNLOAD", enable);
    EnablePair("ID_MENUITEM_PATCH_BANK_DOWNLOAD", "ID_TOOL_PATCH_BANK_DOWNLOAD", enable);
    EnablePair("ID_MENUITEM_PERF_BANK_UPLOAD", "ID_TOOL_PERF_BANK_UPLOAD", enable);
    EnablePair("ID_MENUITEM_PATCH_BANK_UPLOAD", "ID_TOOL_PATCH_BANK_UPLOAD", enable);
}

void CMenuHandler::Enable_Selection(bool /*enable*/) {}

// Sets a menu item and its tool together so the two can't disagree. A null button means the
// command has no tool. The menu is searched first because wxMenuBar::Enable asserts on an id it
// doesn't contain; a null menu bar or tool bar is skipped.
void CMenuHandler::EnablePair(const char* menuItem, const char* button, bool enable)
{
    const int menuId = wxXmlResource::GetXRCID(menuItem);
    if (m_pMenuBar != nullptr && m_pMenuBar->FindItem(menuId) != nullptr)
        m_pMenuBar->Enable(menuId, enable);
    if (m_pToolBar != nullptr && button != nullptr)
        m_pToolBar->ToolEnable(wxXmlResource::GetXRCID(button), enable);
}
