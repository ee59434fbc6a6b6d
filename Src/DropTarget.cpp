/*
 * Passes a drop on only when it holds one file, so files[0] always exists.
 */
#include "DropTarget.h"

#include "IEngine.h"

CDropTarget::CDropTarget(IEngine& engine) : m_engine(engine) {}

bool CDropTarget::OnDropFiles(wxCoord /*x*/, wxCoord /*y*/, const wxArrayString& files)
{
    if (files.GetCount() != 1)
        return false;
    m_engine.IEngine_OnDropBank(files[0]);
    return true;
}
