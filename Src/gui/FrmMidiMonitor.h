// The MIDI monitor window: a view of the monitor's log (MidiMonitor.h) with Pause, Clear, Copy
// and Save. It keeps nothing of its own; the log lives on when the window is closed.
#pragma once

#include <wx/frame.h>

class CMidiMonitor;
class wxCommandEvent;
class wxToggleButton;
class wxStaticText;
class CMidiMonitorList;

class CFrmMidiMonitor : public wxFrame
{
public:
    // monitor: not owned, must outlive the window. The window shows itself at once.
    CFrmMidiMonitor(wxWindow* parent, CMidiMonitor& monitor);
    ~CFrmMidiMonitor() override;
    CFrmMidiMonitor(const CFrmMidiMonitor&) = delete;
    CFrmMidiMonitor& operator=(const CFrmMidiMonitor&) = delete;

    // The caption of the window and of the View menu's item.
    static const char* const s_kTitle;

private:
    // The log changed: the list shows the new count at the next idle moment, once however
    // many frames came in between.
    void OnLogChanged();
    void ShowEntries();

    void OnPause(wxCommandEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);

    CMidiMonitor& m_monitor;
    CMidiMonitorList* m_pList = nullptr;  // belongs to the window
    wxToggleButton* m_pPause = nullptr;   // belongs to the window
    wxStaticText* m_pListening = nullptr; // "Not listening since ..." while the port is idle
    bool m_bRefreshPending = false;
};
