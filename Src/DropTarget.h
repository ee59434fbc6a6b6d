// Receives files dropped on a window of the main frame and hands a single one to the engine
// interface. GUI thread only.
#pragma once

#include <wx/dnd.h>

class IEngine;

class CDropTarget : public wxFileDropTarget
{
public:
    // `engine` is not owned and must outlive the target (the frame owns both).
    explicit CDropTarget(IEngine& engine);

    // Accepts exactly one file and passes its full path to IEngine_OnDropBank; any other
    // count is refused and nothing happens.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    IEngine& m_engine;
};
