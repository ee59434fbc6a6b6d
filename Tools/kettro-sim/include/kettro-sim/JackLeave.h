#pragma once

namespace Sim
{

// RtMidi unregisters a JACK port while the port's client is still in the graph. JACK's client
// library walks the client's list of ports on its notification thread, without a lock, each
// time the server asks for latencies (after any change of the graph), while unregistering takes
// the port off that list: now and then the walk meets a freed node and the process dies. While a
// CLeavingGraph lives on a thread, each JACK port that thread unregisters leaves with its client
// out of the graph (deactivated, unregistered, activated again).
class CLeavingGraph
{
public:
    CLeavingGraph();
    ~CLeavingGraph();
    CLeavingGraph(const CLeavingGraph&) = delete;
    CLeavingGraph& operator=(const CLeavingGraph&) = delete;
};

} // namespace Sim
