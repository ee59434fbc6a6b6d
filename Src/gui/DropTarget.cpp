/*
 * Turns a drop into one direct call on the engine interface, picked by the action fixed at
 * construction; nothing is queued.
 */
#include "DropTarget.h"

#include "IEngine.h"

CDropTarget::CDropTarget(IEngine& engine, EAction action) : m_engine(engine), m_eAction(action) {}

bool CDropTarget::OnDropFiles(wxCoord /*x*/, wxCoord /*y*/, const wxArrayString& files)
{
    if (files.GetCount() != 1)
        return false;
    if (m_eAction == eSend)
        m_engine.IEngine_OnDropBank(files[0]);
    else
        m_engine.IEngine_OnViewBank(files[0]);
    return true;
}
