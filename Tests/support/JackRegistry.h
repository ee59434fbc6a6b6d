// The registry that JACK servers of this machine share (shared memory "/jack-shm-registry").
//
// libjack keeps a table of eight servers there. A server that ends without unregistering (killed,
// or crashed) keeps its row, and once eight rows are taken every new server fails with "Too many
// servers already active". JACK reclaims a dead server's row only for a server of the same name;
// our servers have unique names, so the test toolkit reclaims the rows of servers whose process
// is gone before it starts one.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace Kettro::Test
{

class CJackRegistry
{
public:
    struct SServer
    {
        pid_t pid = 0;
        std::string strName; // as JACK writes it: "jack-<uid>:<server name>:"
    };

    // JACK's registry; tests of this class name a shared memory object of their own.
    explicit CJackRegistry(std::string shmName = "/jack-shm-registry");

    // The registered servers, dead or alive; empty when there is no registry or its layout is
    // not the one this code knows.
    std::vector<SServer> List() const;

    // Clears the rows of servers whose process no longer exists, under JACK's own registry lock;
    // returns how many. Leaves a registry of an unknown layout alone (returns 0).
    int ReapDead() const;

    // ReapDead() on JACK's registry.
    static int S_ReapDead() { return CJackRegistry().ReapDead(); }

private:
    std::string m_strShmName;
};

} // namespace Kettro::Test
