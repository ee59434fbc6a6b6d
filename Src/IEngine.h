// What the main window offers to drop targets. GUI thread only.
#pragma once

#include <wx/string.h>

class IEngine
{
public:
    virtual ~IEngine() = default;
    IEngine(const IEngine&) = delete;
    IEngine& operator=(const IEngine&) = delete;

    // A single bank file (full path) was dropped on the window.
    virtual void IEngine_OnDropBank(const wxString& path) = 0;

protected:
    IEngine() = default;
};
