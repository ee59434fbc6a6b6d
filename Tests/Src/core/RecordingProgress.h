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
    };

    void SetStatusLabel(const wxString& label) override;
    bool SetProgress(float percent) override;
    void OnConnect(bool connected) override;
    void OnBusy() override;
    void OnOutcome(const STransferOutcome& outcome) override;
    void OnReady() override;

    // Every call as one line ("status: ...", "dialog: caption | message" for a failed outcome,
    // "outcome: 0" for another, "progress: 3", "connect: 1", "busy", "ready"), in order.
    std::vector<std::string> calls;
    std::vector<std::string> statuses;
    // What a window would show in a box: each failed outcome's caption and message.
    std::vector<SDialog> dialogs;
    std::vector<STransferOutcome> outcomes;
    std::vector<float> progress;
    std::vector<bool> connects;
    int busy = 0;
    int ready = 0;

    // The SetProgress call of this index (0 = the first) answers true: Cancel was pressed.
    int cancelAtCall = -1;
    // Called inside the report of a failed outcome, as a listener that ran an event loop there
    // would.
    std::function<void()> onDialog;

    // Forgets every call recorded so far.
    void Clear();

    std::string LastStatus() const { return statuses.empty() ? "" : statuses.back(); }
};
