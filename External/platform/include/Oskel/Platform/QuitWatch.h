// Requests from outside to end the program.
#pragma once

#include <functional>
#include <memory>

namespace Oskel::Platform
{

// Calls onQuit, on a thread of the watch's own, each time the system asks the program to end:
// SIGTERM, SIGINT and SIGHUP on POSIX systems (a `kill`, Ctrl+C, a closed terminal); Ctrl+C,
// Ctrl+Break, a closed console, the end of the session and shut-down on Windows. onQuit must
// be safe to call from that thread (set a flag, post to the GUI thread). One watch at a time;
// the system's earlier handling comes back when the watch goes.
class CQuitWatch
{
public:
    explicit CQuitWatch(std::function<void()> onQuit);
    ~CQuitWatch(); // waits for a running onQuit to return
    CQuitWatch(const CQuitWatch&) = delete;
    CQuitWatch& operator=(const CQuitWatch&) = delete;

    class CImpl;

private:
    std::unique_ptr<CImpl> m_pImpl;
};

} // namespace Oskel::Platform
