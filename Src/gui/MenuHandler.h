// Enables the menu items and their twin buttons by connection and transfer state.
#pragma once

#include "CmdLine.h"

class wxMenuBar;
class CToolBarHandler;

class CMenuHandler
{
public:
    // Neither pointer is owned; both must outlive the handler. The configuration is not used.
    CMenuHandler(wxMenuBar* menuBar, CToolBarHandler* toolBar, const CCmdLine::SConfig& config);
    ~CMenuHandler() = default;
    CMenuHandler(const CMenuHandler&) = delete;
    CMenuHandler& operator=(const CMenuHandler&) = delete;

    void OnInit();       // before the first handshake: bank commands off
    void OnConnect();    // handshake succeeded: everything on
    void OnDisconnect(); // new engine or failed handshake: MIDI on, bank commands off
    void OnBusy();       // a transfer runs: everything off
    void OnReady();      // the transfer ended: everything on that the connection allows

    void Enable_MIDI(bool enable);
    void Enable_Device(bool enable);
    void Enable_Selection(bool enable);

private:
    // Switches the menu item and the button (none when null) of the same name together.
    void EnablePair(const char* menuItem, const char* button, bool enable);

    wxMenuBar* m_pMenuBar;
    CToolBarHandler* m_pToolBar;
    bool m_bConnected = false;
};
