// Exit hooks: a process-wide list that CApplication::OnExit runs once.
#include "Oskel/Application.h"

#include <vector>

namespace Oskel
{

// Every hook in the order of construction; not owned.
std::vector<CAppExit*> s_vector;

CAppExit::CAppExit()
{
    s_vector.push_back(this);
}

void CAppExit::S_OnAppExit()
{
    // Take the list first, so the second call finds it empty even if a hook re-enters.
    std::vector<CAppExit*> hooks;
    hooks.swap(s_vector);
    for (CAppExit* hook : hooks)
        hook->OnAppExit();
}

} // namespace Oskel
