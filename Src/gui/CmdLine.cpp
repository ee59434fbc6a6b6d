// Command-line table and parsing.
#include "CmdLine.h"

#include "Version.h"

#include <wx/cmdline.h>

#include <cstring>
#include <vector>
#include <string>

namespace
{
// These letters serve twice: as the short switch names in the table and as the flags shown in the
// window title, so changing one changes both.
const char* const kAll = "a";
const char* const kGeneric = "g";
const char* const kRate = "r";
const char* const kMultiple = "m";
const char* const kExpert = "x";
const char* const kOff = "";
// FindInfoRequest compares these with the raw arguments, so they have to agree with the "h",
// "help" and "version" entries of the table below.
const char* const kHelpShort = "-h";
const char* const kHelpLong = "--help";
const char* const kVersionLong = "--version";
const char* const kEndOfSwitches = "--";

// Built on the first Parse.
const wxCmdLineEntryDesc* CmdLineDesc()
{
    // Parse and GetUsageText share this table, so a switch added here also appears in the help.
    // The wxCMD_LINE_NONE entry has to stay last, as the parser reads up to it.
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
        {wxCMD_LINE_SWITCH, "h", "help", "show this help and exit", wxCMD_LINE_VAL_NONE,
         wxCMD_LINE_OPTION_HELP},
        {wxCMD_LINE_SWITCH, nullptr, "version", "print the version and exit", wxCMD_LINE_VAL_NONE,
         0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "bank file to send", wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };
    return cmdLineDesc;
}
} // namespace

CCmdLine::CCmdLine(int argc, char** argv) : m_nArgc(argc), m_pArgv(argv) {}

void CCmdLine::Parse(SConfig* pConfig)
{
    // UTF-8 arguments, decoded here so that a file name of any characters reaches the window
    // whole on every system; text that is not UTF-8 is read in the locale's encoding.
    std::vector<std::wstring> args;
    for (int i = 0; i < m_nArgc && m_pArgv[i] != nullptr; ++i)
    {
        wxString arg = wxString::FromUTF8(m_pArgv[i]);
        // FromUTF8 gives an empty string for invalid input, so an empty result from a non-empty
        // argument means the decoding failed. An argument that really is empty is kept as it is.
        if (arg.empty() && *m_pArgv[i] != '\0')
            arg = wxString(m_pArgv[i], *wxConvCurrent);
        args.push_back(arg.ToStdWstring());
    }
    // The pointers lead into the strings of args, so they are taken only once args is complete: a
    // growing vector may move its strings. The closing null is not part of the count passed on.
    std::vector<wxChar*> argv;
    for (std::wstring& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    wxCmdLineParser parser(CmdLineDesc());
    parser.SetCmdLine(static_cast<int>(args.size()), argv.data());
    parser.Parse(true); // start-up goes on whatever the result

    // Expert turns on all, generic and rate but not multiple, so "-x" gives the flags "agr" and
    // "-x -m" gives "agrm". The order is fixed by the format, not by the command line: "-r -a"
    // gives "ar".
    const bool expert = parser.Found(kExpert);
    pConfig->bAll = parser.Found(kAll) || expert;
    pConfig->bGeneric = parser.Found(kGeneric) || expert;
    pConfig->bRate = parser.Found(kRate) || expert;
    pConfig->bMultiple = parser.Found(kMultiple);
    pConfig->strFlags = wxString::Format(
        "%s%s%s%s", pConfig->bAll ? kAll : kOff, pConfig->bGeneric ? kGeneric : kOff,
        pConfig->bRate ? kRate : kOff, pConfig->bMultiple ? kMultiple : kOff);
    // Emptied first, so that a config used for a second Parse does not keep the files of the
    // first.
    pConfig->arrFiles.clear();
    for (size_t i = 0; i < parser.GetParamCount(); ++i)
        pConfig->arrFiles.push_back(parser.GetParam(i));
}

// Reads the raw arguments without the parser, from index 1 to skip the program name. Help returns
// at once while version is only remembered, so "--version --help" gives eHelp.
CCmdLine::EInfo CCmdLine::FindInfoRequest() const
{
    EInfo found = EInfo::eNone;
    for (int i = 1; i < m_nArgc && m_pArgv[i] != nullptr; ++i)
    {
        const char* arg = m_pArgv[i];
        if (std::strcmp(arg, kEndOfSwitches) == 0)
            break; // what follows are file names, whatever they look like
        if (std::strcmp(arg, kHelpShort) == 0 || std::strcmp(arg, kHelpLong) == 0)
            return EInfo::eHelp;
        if (std::strcmp(arg, kVersionLong) == 0)
            found = EInfo::eVersion;
    }
    return found;
}

wxString CCmdLine::GetUsageText(const char* programName)
{
    // The parser names the program after the base name of its first argument.
    std::string program(programName);
    // The parser takes a non-const char*, hence the local copy of the name.
    char* argv[] = {program.data(), nullptr};
    wxCmdLineParser parser(CmdLineDesc(), 1, argv);
    parser.SetLogo(MakeVersionLine());
    wxString usage = parser.GetUsageString();
    if (!usage.EndsWith("\n"))
        usage += "\n";
    return usage;
}

wxString MakeMainWindowTitle(const wxString& name, const CCmdLine::SConfig& config)
{
    // The name passes through "%s", so a percent sign in it stays plain text. With the flags "ar"
    // the title ends in " [-ar]"; without flags it is the name alone.
    wxString title = wxString::Format("%s", name);
    if (!config.strFlags.empty())
        title += " [-" + config.strFlags + "]";
    return title;
}

wxString MakeVersionLine()
{
    // The number is rounded to two decimals: 1.5 with build 12 reads "v1.50 build 12."
    return wxString::Format("%s v%.02f build %d.", Version::kAppName, Version::kNumber,
                            Version::kBuild);
}
