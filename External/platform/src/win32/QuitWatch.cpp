// Requests to end come two ways on Windows: console control events (Ctrl+C, Ctrl+Break, the
// console closed, log-off, shut-down) on a thread the system makes, and the end of the session
// as a message to every top-level window, which a hidden window of the watch's own thread
// hears.
#include "Oskel/Platform/QuitWatch.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Win32.h"

namespace Oskel::Platform
{

namespace
{
const wchar_t* const kWindowClass = L"OskelQuitWatch";
constexpr UINT kStop = WM_APP + 1;

std::mutex g_lock;
std::function<void()>* g_pOnQuit = nullptr; // the running watch's callback, under g_lock

void Report()
{
    const std::lock_guard<std::mutex> lock(g_lock);
    if (g_pOnQuit != nullptr)
        (*g_pOnQuit)();
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event)
    {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        Report();
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wParam != FALSE)
            Report();
        return 0;
    case kStop:
        ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace

class CQuitWatch::CImpl
{
public:
    explicit CImpl(std::function<void()> onQuit) : m_onQuit(std::move(onQuit))
    {
        {
            const std::lock_guard<std::mutex> lock(g_lock);
            g_pOnQuit = &m_onQuit;
        }
        ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
        m_thread = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(m_lock);
        m_started.wait(lock, [this] { return m_bStarted; });
    }

    ~CImpl()
    {
        ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
        if (m_window != nullptr)
            ::PostMessageW(m_window, kStop, 0, 0);
        m_thread.join();
        const std::lock_guard<std::mutex> lock(g_lock);
        g_pOnQuit = nullptr;
    }

    CImpl(const CImpl&) = delete;
    CImpl& operator=(const CImpl&) = delete;

private:
    void Run()
    {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = OnMessage;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kWindowClass;
        ::RegisterClassW(&windowClass);
        // Top-level (not message-only): only those hear of the session's end. Never shown.
        m_window = ::CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                     nullptr, instance, nullptr);
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_bStarted = true;
        }
        m_started.notify_all();
        if (m_window == nullptr)
            return;
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }

    std::function<void()> m_onQuit;
    std::thread m_thread;
    HWND m_window = nullptr;
    std::mutex m_lock;
    std::condition_variable m_started;
    bool m_bStarted = false;
};

CQuitWatch::CQuitWatch(std::function<void()> onQuit)
    : m_pImpl(std::make_unique<CImpl>(std::move(onQuit)))
{
}

CQuitWatch::~CQuitWatch() = default;

} // namespace Oskel::Platform
