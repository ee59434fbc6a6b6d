// Looks at a program's window from outside, as the system sees it (a Windows program, run
// under Wine by the window test):
//   kettro-window-probe wait TITLE TEXT SECONDS
//       waits until a top-level window whose title starts with TITLE holds a control whose
//       text contains TEXT (the status bar's first field counts), then prints the window:
//       "title: ...", one "CLASS: text" line per control with text, "rows: N" per list;
//       exit 1 when that did not happen in time (what the window held last is printed).
//   kettro-window-probe click TITLE BUTTON SECONDS
//       waits for a top-level window whose title starts with TITLE and a button in it labelled
//       BUTTON (the '&' of its mnemonic left out), and clicks that button; exit 1 when none came.
//   kettro-window-probe keys TITLE KEYS SECONDS
//       brings that window to the front and presses KEYS on it ("ctrl+o", "return").
//   kettro-window-probe type TITLE TEXT SECONDS
//       puts TEXT into the first text field of that window (a file dialog's file name).
//   kettro-window-probe close TITLE SECONDS
//       asks that window to close, as its close button does, and waits until it is gone;
//       exit 1 when it is still there.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

using TClock = std::chrono::steady_clock;

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring Wide(const char* text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size - 1 : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
    return out;
}

// WM_GETTEXT, which the system carries between processes (a status bar answers with its first
// field).
std::wstring TextOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
        return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 2000, &copied);
    text.resize(copied);
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

struct SFind
{
    std::wstring prefix;
    HWND found = nullptr;
};

HWND FindTopLevel(const std::wstring& prefix)
{
    SFind find{prefix};
    EnumWindows(
        [](HWND window, LPARAM arg) -> BOOL
        {
            auto* pFind = reinterpret_cast<SFind*>(arg);
            if (IsWindowVisible(window) && TextOf(window).rfind(pFind->prefix, 0) == 0)
            {
                pFind->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// The window as lines of text.
std::vector<std::string> Describe(HWND window)
{
    std::vector<std::string> lines{"title: " + Utf8(TextOf(window))};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM arg) -> BOOL
        {
            auto* pLines = reinterpret_cast<std::vector<std::string>*>(arg);
            if (!IsWindowVisible(child))
                return TRUE;
            const std::wstring className = ClassOf(child);
            const std::wstring text = TextOf(child);
            if (!text.empty())
                pLines->push_back(Utf8(className) + ": " + Utf8(text));
            if (className == WC_LISTVIEWW)
            {
                DWORD_PTR rows = 0;
                SendMessageTimeoutW(child, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &rows);
                pLines->push_back("rows: " + std::to_string(rows));
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&lines));
    return lines;
}

void Print(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Wait(const std::wstring& title, const std::string& text, std::chrono::seconds timeout)
{
    const auto deadline = TClock::now() + timeout;
    std::vector<std::string> last;
    for (;;)
    {
        if (HWND window = FindTopLevel(title))
        {
            last = Describe(window);
            for (const std::string& line : last)
                if (line.find(text) != std::string::npos)
                {
                    Print(last);
                    return 0;
                }
        }
        if (TClock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "no window \"%s\" showing \"%s\"; last seen:\n", Utf8(title).c_str(),
                 text.c_str());
    for (const std::string& line : last)
        std::fprintf(stderr, "  %s\n", line.c_str());
    return 1;
}

HWND FindButton(HWND window, const std::wstring& label)
{
    SFind find{label};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM arg) -> BOOL
        {
            auto* pFind = reinterpret_cast<SFind*>(arg);
            std::wstring text = TextOf(child);
            text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
            if (IsWindowVisible(child) && ClassOf(child) == WC_BUTTONW && text == pFind->prefix)
            {
                pFind->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

int Click(const std::wstring& title, const std::wstring& label, std::chrono::seconds timeout)
{
    const auto deadline = TClock::now() + timeout;
    for (;;)
    {
        if (HWND window = FindTopLevel(title))
            if (HWND button = FindButton(window, label))
            {
                PostMessageW(button, BM_CLICK, 0, 0);
                return 0;
            }
        if (TClock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "no window \"%s\" with a button \"%s\"\n", Utf8(title).c_str(),
                 Utf8(label).c_str());
    return 1;
}

// Presses a key, with modifiers, on that window as the keyboard does: "ctrl+o", "return".
int Keys(const std::wstring& title, const std::string& keys, std::chrono::seconds timeout)
{
    std::vector<WORD> held;
    std::string rest = keys;
    for (size_t plus = rest.find('+'); plus != std::string::npos; plus = rest.find('+'))
    {
        const std::string modifier = rest.substr(0, plus);
        held.push_back(modifier == "ctrl" ? VK_CONTROL : modifier == "alt" ? VK_MENU : VK_SHIFT);
        rest.erase(0, plus + 1);
    }
    const WORD key = rest == "return"   ? VK_RETURN
                     : rest == "escape" ? VK_ESCAPE
                                        : static_cast<WORD>(std::toupper(rest.at(0)));
    std::vector<INPUT> inputs;
    auto press = [&inputs](WORD code, DWORD flags)
    {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.dwFlags = flags;
        inputs.push_back(input);
    };
    for (WORD modifier : held)
        press(modifier, 0);
    press(key, 0);
    press(key, KEYEVENTF_KEYUP);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        press(*it, KEYEVENTF_KEYUP);

    const auto deadline = TClock::now() + timeout;
    for (;;)
    {
        HWND window = FindTopLevel(title);
        if (window != nullptr && SetForegroundWindow(window) && GetForegroundWindow() == window)
        {
            SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
            return 0;
        }
        if (TClock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "no window \"%s\" to press %s on\n", Utf8(title).c_str(), keys.c_str());
    return 1;
}

int Type(const std::wstring& title, const std::wstring& text, std::chrono::seconds timeout)
{
    const auto deadline = TClock::now() + timeout;
    for (;;)
    {
        if (HWND window = FindTopLevel(title))
        {
            SFind find{L"Edit"};
            EnumChildWindows(
                window,
                [](HWND child, LPARAM arg) -> BOOL
                {
                    auto* pFind = reinterpret_cast<SFind*>(arg);
                    if (IsWindowVisible(child) && ClassOf(child) == pFind->prefix)
                    {
                        pFind->found = child;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&find));
            if (find.found != nullptr)
            {
                DWORD_PTR result = 0;
                SendMessageTimeoutW(find.found, WM_SETTEXT, 0,
                                    reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 2000,
                                    &result);
                return 0;
            }
        }
        if (TClock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "no window \"%s\" with a text field\n", Utf8(title).c_str());
    return 1;
}

int Close(const std::wstring& title, std::chrono::seconds timeout)
{
    HWND window = FindTopLevel(title);
    if (window == nullptr)
    {
        std::fprintf(stderr, "no window \"%s\"\n", Utf8(title).c_str());
        return 1;
    }
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    const auto deadline = TClock::now() + timeout;
    while (IsWindow(window))
    {
        if (TClock::now() >= deadline)
        {
            std::fprintf(stderr, "the window \"%s\" is still there\n", Utf8(title).c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "wait" && argc == 5)
        return Wait(Wide(argv[2]), argv[3], std::chrono::seconds(std::atoi(argv[4])));
    if (command == "click" && argc == 5)
        return Click(Wide(argv[2]), Wide(argv[3]), std::chrono::seconds(std::atoi(argv[4])));
    if (command == "keys" && argc == 5)
        return Keys(Wide(argv[2]), argv[3], std::chrono::seconds(std::atoi(argv[4])));
    if (command == "type" && argc == 5)
        return Type(Wide(argv[2]), Wide(argv[3]), std::chrono::seconds(std::atoi(argv[4])));
    if (command == "close" && argc == 4)
        return Close(Wide(argv[2]), std::chrono::seconds(std::atoi(argv[3])));
    std::fprintf(stderr, "usage: kettro-window-probe wait TITLE TEXT SECONDS\n"
                         "       kettro-window-probe click TITLE BUTTON SECONDS\n"
                         "       kettro-window-probe keys TITLE KEYS SECONDS\n"
                         "       kettro-window-probe type TITLE TEXT SECONDS\n"
                         "       kettro-window-probe close TITLE SECONDS\n");
    return 2;
}
