/*
 * Draws a one-line progress bar on stderr and estimates the time left. Update keeps the start time
 * and count of the current bank and passes the estimate to Format, while Clear, also run on
 * destruction, erases a line that is showing.
 */
#include <cmath>
#include "ProgressBar.h"

#include <cstdio>

namespace
{
constexpr unsigned int kBarWidth = 30;
}

CProgressBar::CProgressBar(bool enabled) : m_bEnabled(enabled) {}

CProgressBar::~CProgressBar()
{
    Clear();
}

std::string CProgressBar::Format(const std::string& bank, unsigned int done, unsigned int total,
                                 int secondsLeft, unsigned int width)
{
    // An empty total gives a full bar and avoids dividing by zero; 23 of 50 at width 30 fills 13
    // cells, rounded down.
    const unsigned int filled = total == 0 ? width : done * width / total;
    std::string line = bank + " [" + std::string(filled, '#') + std::string(width - filled, '-') +
                       "] " + std::to_string(done) + "/" + std::to_string(total);
    if (secondsLeft >= 0)
    {
        char left[32];
        std::snprintf(left, sizeof left, " %d:%02d left", secondsLeft / 60, secondsLeft % 60);
        line += left;
    }
    return line;
}

void CProgressBar::Update(const std::string& bank, unsigned int done, unsigned int total)
{
    if (!m_bEnabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (bank != m_strBank)
    {
        m_strBank = bank;
        m_start = now;
        m_nStartDone = done;
    }
    int secondsLeft = -1;
    // Needs progress since the bank's first call. Started at 10 and now at 20 of 50 after 5
    // seconds: 0.5 seconds each, so 15 left.
    if (done > m_nStartDone && total >= done)
    {
        const double elapsed = std::chrono::duration<double>(now - m_start).count();
        const double perProgram = elapsed / double(done - m_nStartDone);
        secondsLeft = static_cast<int>(std::lround(perProgram * double(total - done)));
    }
    // "\r" to the line's start, "\033[K" clears what a longer line left behind.
    std::fprintf(stderr, "\r%s\033[K", Format(bank, done, total, secondsLeft, kBarWidth).c_str());
    std::fflush(stderr);
    m_bShown = true;
}

void CProgressBar::Clear()
{
    if (!m_bShown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_bShown = false;
}
