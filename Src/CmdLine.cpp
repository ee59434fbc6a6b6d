// Command-line table and parsing.
#include "CmdLine.h"

#include <wx/cmdline.h>

namespace
{
// The strings name the switches in the table and also serve as their letters in strFlags, so
// changing one changes the window title too.
const char* const kAll = "a";
const char* const kGeneric = "g";
const char* const kRate = "r";
const char* const kMultiple = "m";
const char* const kExpert = "x";
// Fills the place of an unset switch in strFlags, where a null pointer would be invalid for %s.
const char* const kOff = "";

// Built on the first Parse.
const wxCmdLineEntryDesc* CmdLineDesc()
{
    // Static because the caller gets a pointer to it; the wxCMD_LINE_NONE entry ends the table and
    // must stay last.
    static const wxCmdLineEntryDesc cmdLineDesc[] = {
        {wxCMD_LINE_SWITCH, kAll, "all", "show all partitions (even hidden / native / etc)",
         wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, kGeneric, "generic", "enable generic product support",
         wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, kRate, "rate", "enable transfer rate estimates", wxCMD_LINE_VAL_NONE,
         0},
        {wxCMD_LINE_SWITCH, kMultiple, "multiple",
         "enable multiple device selector (warning: experimental)", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, kExpert, "expert", "enable eXpert mode (-agr) (1337)",
         wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };
    return cmdLineDesc;
}
} // namespace

CCmdLine::CCmdLine(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

void CCmdLine::Parse(SConfig* pConfig)
{
    wxCmdLineParser parser(CmdLineDesc(), m_argc, m_argv);
    parser.Parse(true); // start-up goes on whatever the result

    const bool expert = parser.Found(kExpert);
    // The expert switch turns on three others but leaves no letter of its own: -x -m sets all four
    // flags and gives "agrm", -x alone "agr".
    pConfig->bAll = parser.Found(kAll) || expert;
    pConfig->bGeneric = parser.Found(kGeneric) || expert;
    pConfig->bRate = parser.Found(kRate) || expert;
    pConfig->bMultiple = parser.Found(kMultiple);
    pConfig->strFlags = wxString::Format(
        "%s%s%s%s", pConfig->bAll ? kAll : kOff, pConfig->bGeneric ? kGeneric : kOff,
        pConfig->bRate ? kRate : kOff, pConfig->bMultiple ? kMultiple : kOff);
}

wxString MakeMainWindowTitle(const wxString& name, const CCmdLine::SConfig& config)
{
    wxString title = wxString::Format("%s", name);
    // With no flags set the title stays the bare name; flags "gm" turn "Name" into "Name [-gm]".
    if (!config.strFlags.empty())
        title += " [-" + config.strFlags + "]";
    return title;
}
