// Receives files dropped on a window of the main frame and hands a single one to the engine
// interface. GUI thread only.
#pragma once

#include <wx/dnd.h>

class IEngine;

class CDropTarget : public wxFileDropTarget
{
public:
    enum EAction
    {
        eView = 0, // show the bank file (IEngine_OnViewBank)
        eSend = 1, // open the Send dialog with it (IEngine_OnDropBank)
    };

    // `engine` is not owned and must outlive the target (the frame owns both).
    explicit CDropTarget(IEngine& engine, EAction action = eView);

    // Accepts exactly one file and passes its full path to the engine interface as the
    // target's action says; any other count is refused and nothing happens.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    IEngine& m_engine;
    EAction m_eAction;
};
