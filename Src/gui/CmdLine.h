// The command line: switches that add their letters to the window title.
#pragma once

#include <wx/arrstr.h>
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
        wxArrayString arrFiles; // the file arguments, as given
    };

    // What a start asks for besides the window: -h/--help and --version are answered on
    // standard output and end the process before any window or lock exists.
    enum class EInfo
    {
        eNone,
        eHelp,
        eVersion,
    };

    // Keeps the arguments (UTF-8); they are not owned and must outlive Parse.
    CCmdLine(int argc, char** argv);

    // Fills the four flags and strFlags. An unknown switch makes the parser print its error
    // and usage text; the switches it did recognise still count.
    void Parse(SConfig* pConfig);

    // Looks only for -h/--help and --version (help wins when both are given); other arguments,
    // known or not, are left for Parse. Writes nothing.
    EInfo FindInfoRequest() const;
    // The usage text, ending with a newline.
    static wxString GetUsageText(const char* programName);

private:
    int m_nArgc;
    char** m_pArgv;
};

// "<name>" or "<name> [-<flags>]" when any switch is set.
wxString MakeMainWindowTitle(const wxString& name, const CCmdLine::SConfig& config);
// "Kettro Manager v1.26 build 70." (the About box's first line).
wxString MakeVersionLine();
