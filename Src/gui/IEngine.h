// What the main window offers to drop targets. GUI thread only.
#pragma once

#include <wx/string.h>

class IEngine
{
public:
    virtual ~IEngine() = default;
    IEngine(const IEngine&) = delete;
    IEngine& operator=(const IEngine&) = delete;

    // A single bank file (full path) was dropped on one of the Send buttons: it goes to the
    // Send dialog of its kind.
    virtual void IEngine_OnDropBank(const wxString& path) = 0;
    // A single bank file (full path) was dropped anywhere else on the window: it is shown,
    // and sent only if the user asks for it there.
    virtual void IEngine_OnViewBank(const wxString& path) = 0;

protected:
    IEngine() = default;
};
