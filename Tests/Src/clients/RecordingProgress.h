// An IProgress that records every call in order, for checking what the window would show.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "IProgress.h"

class CRecordingProgress : public IProgress
{
public:
    struct SDialog
    {
        std::string caption;
        std::string message;
        EDlgMode mode;
    };

    void SetStatusLabel(const wxString& label) override;
    void ShowDialog(const wxString& caption, const wxString& message, EDlgMode mode) override;
    bool Confirm(const wxString& caption, const wxString& message) override;
    bool SetProgress(float percent) override;
    void OnConnect(bool connected) override;
    void OnBusy() override;
    void OnReady() override;

    // Every call as one line ("status: ...", "dialog: caption | message", "progress: 3",
    // "connect: 1", "busy", "ready"), in order.
    std::vector<std::string> calls;
    std::vector<std::string> statuses;
    std::vector<SDialog> dialogs;
    std::vector<SDialog> questions; // Confirm calls
    bool confirmAnswer = true;
    std::vector<float> progress;
    std::vector<bool> connects;
    int busy = 0;
    int ready = 0;

    // The SetProgress call of this index (0 = the first) answers true: Cancel was pressed.
    int cancelAtCall = -1;
    // Called inside ShowDialog, as a modal box runs a nested event loop.
    std::function<void()> onDialog;

    // Forgets every call recorded so far.
    void Clear();

    std::string LastStatus() const { return statuses.empty() ? "" : statuses.back(); }
};
