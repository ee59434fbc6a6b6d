// The command line's progress: one line on stderr, redrawn in place, with the bank, a bar, the
// count and the time left. Drawn only when stderr is a terminal.
#pragma once

#include <chrono>
#include <string>

class CProgressBar
{
public:
    // enabled: draw at all (stderr is a terminal and --quiet was not given).
    explicit CProgressBar(bool enabled);
    ~CProgressBar();
    CProgressBar(const CProgressBar&) = delete;
    CProgressBar& operator=(const CProgressBar&) = delete;

    // done of total programs of bank; a new bank restarts the clock.
    void Update(const std::string& bank, unsigned int done, unsigned int total);
    // Removes the line, so that a message can be printed; the next Update draws it anew.
    void Clear();

    // The line itself, without the carriage return: "Kit Bank A [####----] 23/50 0:04 left".
    // secondsLeft < 0: not known yet.
    static std::string Format(const std::string& bank, unsigned int done, unsigned int total,
                              int secondsLeft, unsigned int width);

private:
    bool m_bEnabled;
    bool m_bShown = false;
    std::string m_strBank;
    std::chrono::steady_clock::time_point m_start;
    unsigned int m_nStartDone = 0;
};
