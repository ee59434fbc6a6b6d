// A test program that crashes prints where: the stack of the crashing thread goes to standard
// error before the signal ends the program as it would have. A crash that comes only under load
// then leaves more in the test log than "Segmentation fault". Sanitizer builds keep their own
// report.
#include <csignal>
#include <initializer_list>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <execinfo.h>
#include <unistd.h>

namespace
{

void PrintStackAndDie(int signal)
{
    // Only async-signal-safe calls: backtrace_symbols_fd writes without allocating.
    static const char kHead[] = "\n*** crash: the stack of the crashing thread ***\n";
    (void)!write(STDERR_FILENO, kHead, sizeof kHead - 1);
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

const bool g_installed = []
{
    // backtrace() loads libgcc on its first call, which must not happen in the handler.
    void* frame = nullptr;
    backtrace(&frame, 1);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, PrintStackAndDie);
    return true;
}();

} // namespace
#endif
