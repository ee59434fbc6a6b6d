#include "kettro-sim/JackLeave.h"

#include <jack/jack.h>

#include <dlfcn.h>

namespace
{

thread_local int t_leaving = 0;

} // namespace

namespace Sim
{

CLeavingGraph::CLeavingGraph()
{
    ++t_leaving;
}

CLeavingGraph::~CLeavingGraph()
{
    --t_leaving;
}

} // namespace Sim

// Takes the place of JACK's own for this program (RtMidi's calls included) and hands every call
// on to it; only inside a CLeavingGraph does the port's client leave the graph around the call.
extern "C" int jack_port_unregister(jack_client_t* pClient, jack_port_t* pPort)
{
    using TUnregister = int (*)(jack_client_t*, jack_port_t*);
    static const auto s_unregister =
        reinterpret_cast<TUnregister>(dlsym(RTLD_NEXT, "jack_port_unregister"));
    if (s_unregister == nullptr)
        return -1;
    if (t_leaving == 0)
        return s_unregister(pClient, pPort);
    // RtMidi's clients are active from their start; one that could not leave is left alone.
    const bool bLeft = jack_deactivate(pClient) == 0;
    const int result = s_unregister(pClient, pPort);
    if (bLeft)
        jack_activate(pClient);
    return result;
}
