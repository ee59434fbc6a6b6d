/*
 * Turns each progress callback into a line in one ordered list and also keeps its value in a list
 * or counter of its own, so tests can check either the sequence or the details.
 */
#include "RecordingProgress.h"

void CRecordingProgress::SetStatusLabel(const wxString& label)
{
    statuses.push_back(label.ToStdString());
    calls.push_back("status: " + statuses.back());
}

void CRecordingProgress::OnOutcome(const STransferOutcome& outcome)
{
    outcomes.push_back(outcome);
    if (!outcome.IsFailed())
    {
        calls.push_back("outcome: " + std::to_string(int(outcome.eResult)));
        return;
    }
    dialogs.push_back({outcome.strCaption.ToStdString(), outcome.GetMessage().ToStdString()});
    calls.push_back("dialog: " + dialogs.back().caption + " | " + dialogs.back().message);
    // Runs after the dialog is recorded, so the callback already finds it in the lists.
    if (onDialog)
        onDialog();
}

bool CRecordingProgress::SetProgress(float percent)
{
    progress.push_back(percent);
    calls.push_back("progress: " + std::to_string(int(percent)));
    // The value is already stored, so size minus one is this call's index; the default of -1
    // matches no call.
    if (int(progress.size()) - 1 == cancelAtCall)
        return true;
    return false;
}

void CRecordingProgress::OnConnect(bool connected)
{
    connects.push_back(connected);
    calls.push_back(std::string("connect: ") + (connected ? "1" : "0"));
}

void CRecordingProgress::OnBusy()
{
    ++busy;
    calls.emplace_back("busy");
}

void CRecordingProgress::OnReady()
{
    ++ready;
    calls.emplace_back("ready");
}

// Leaves cancelAtCall and onDialog set, but the call index starts from 0 again.
void CRecordingProgress::Clear()
{
    calls.clear();
    statuses.clear();
    dialogs.clear();
    outcomes.clear();
    progress.clear();
    connects.clear();
    busy = 0;
    ready = 0;
}
