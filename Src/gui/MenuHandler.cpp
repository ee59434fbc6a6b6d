// Command state of the main window.
#include "MenuHandler.h"

#include "Texts.h"
#include "ToolBarHandler.h"

#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

namespace
{
// The commands that need the instrument, their buttons and what the buttons say when usable.
struct SDeviceCommand
{
    const char* szMenuItem;
    const char* szButton;
    const char* szToolTip;
};
// One row per command is all that Enable_Device needs to switch it. GetXRCID makes up a new id for
// a name the resources lack, so a misspelt name matches no item or button and is passed over
// silently.
const SDeviceCommand kDeviceCommands[] = {
    {"ID_MENUITEM_PERF_BANK_DOWNLOAD", "ID_TOOL_PERF_BANK_DOWNLOAD", "Send Kit bank file to drum"},
    {"ID_MENUITEM_PATCH_BANK_DOWNLOAD", "ID_TOOL_PATCH_BANK_DOWNLOAD",
     "Send Sound bank file to drum"},
    {"ID_MENUITEM_PERF_BANK_UPLOAD", "ID_TOOL_PERF_BANK_UPLOAD",
     "Get Kit bank from drum and save as a bank file"},
    {"ID_MENUITEM_PATCH_BANK_UPLOAD", "ID_TOOL_PATCH_BANK_UPLOAD",
     "Get Sound bank from drum and save as a bank file"},
};
} // namespace

CMenuHandler::CMenuHandler(wxMenuBar* menuBar, CToolBarHandler* toolBar,
                           const CCmdLine::SConfig& /*config*/)
    : m_pMenuBar(menuBar), m_pToolBar(toolBar)
{
}

void CMenuHandler::OnInit()
{
    // The connection flag still has its initial false here, so the tooltips ask for a connection.
    Enable_Device(false);
}

void CMenuHandler::OnConnect()
{
    m_bConnected = true;
    Enable_MIDI(true);
    Enable_Device(true);
}

void CMenuHandler::OnDisconnect()
{
    // Cleared before Enable_Device, which reads it to pick the tooltip: with the flag still set,
    // the disabled buttons would claim a running transfer.
    m_bConnected = false;
    Enable_MIDI(true);
    Enable_Device(false);
}

void CMenuHandler::OnBusy()
{
    // The connection flag is left as it was, so that the tooltips can name the transfer and
    // OnReady knows what to restore.
    Enable_MIDI(false);
    Enable_Device(false);
    EnablePair("ID_MENUITEM_OPEN_BANK_FILE", nullptr, false);
}

void CMenuHandler::OnReady()
{
    Enable_MIDI(true);
    // If OnDisconnect came before the end of the transfer, the flag is false and the bank commands
    // stay off, while the MIDI and open commands come back.
    Enable_Device(m_bConnected);
    EnablePair("ID_MENUITEM_OPEN_BANK_FILE", nullptr, true);
}

void CMenuHandler::Enable_MIDI(bool enable)
{
    EnablePair("ID_MENUITEM_MIDI_TEST", "ID_TOOL_MIDI_TEST", enable);
    EnablePair("ID_MENUITEM_MIDI_PORTS", "ID_TOOL_MIDI_PORTS", enable);
}

void CMenuHandler::Enable_Device(bool enable)
{
    // A command that is off says why in its button's tooltip.
    for (const SDeviceCommand& command : kDeviceCommands)
    {
        EnablePair(command.szMenuItem, command.szButton, enable);
        if (m_pToolBar != nullptr)
            m_pToolBar->ToolSetToolTip(wxXmlResource::GetXRCID(command.szButton),
                                       enable         ? wxString(command.szToolTip)
                                       : m_bConnected ? Texts::TransferRunning()
                                                      : Texts::NotConnectedTip());
    }
}

void CMenuHandler::Enable_Selection(bool /*enable*/) {}

void CMenuHandler::EnablePair(const char* menuItem, const char* button, bool enable)
{
    const int menuId = wxXmlResource::GetXRCID(menuItem);
    // The item is looked up first because wxMenuBar::Enable asserts on an id that is not in the
    // menu bar.
    if (m_pMenuBar != nullptr && m_pMenuBar->FindItem(menuId) != nullptr)
        m_pMenuBar->Enable(menuId, enable);
    if (m_pToolBar != nullptr && button != nullptr)
        m_pToolBar->ToolEnable(wxXmlResource::GetXRCID(button), enable);
}
