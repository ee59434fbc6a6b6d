// The command line: switches that add their letters to the window title.
#pragma once

#include <wx/string.h>

class CCmdLine
{
public:
    // The parsed command line, passed by value to the main window.
    struct SConfig
    {
        bool bAll = false;      // -a or -x
        bool bGeneric = false;  // -g or -x
        bool bRate = false;     // -r or -x
        bool bMultiple = false; // -m (not implied by -x)
        wxString strFlags;      // letters of the set switches, in the order a, g, r, m
    };

    // Keeps the arguments; they are not owned and must outlive Parse.
    CCmdLine(int argc, char** argv);

    // Fills the four flags and strFlags. An unknown switch makes the parser print its error
    // and usage text; the switches it did recognise still count.
    void Parse(SConfig* pConfig);

private:
    int m_argc;
    char** m_argv;
};

// "<name>" or "<name> [-<flags>]" when any switch is set.
wxString MakeMainWindowTitle(const wxString& name, const CCmdLine::SConfig& config);
