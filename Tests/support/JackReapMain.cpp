// kettro-jack-reap: clears the rows of dead JACK servers from the registry JACK servers share
// (see JackRegistry.h), so that a new server finds a free row. with-jack.sh runs it before it
// starts a server. Prints how many rows it cleared; exits 0.
#include "JackRegistry.h"

#include <cstdio>

int main()
{
    std::printf("%d\n", Kettro::Test::CJackRegistry::S_ReapDead());
    return 0;
}
