// Process entry: answers --help and --version on standard output without starting the toolkit
// (no display is needed for them); otherwise registers the application factory and hands
// control to the toolkit, which creates the application object (CApp) and runs it.
#include "App.h"
#include "CmdLine.h"

#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    const CCmdLine cmdLine(argc, argv);
    switch (cmdLine.FindInfoRequest())
    {
    case CCmdLine::EInfo::eHelp:
        std::fputs(CCmdLine::GetUsageText(argc > 0 ? argv[0] : "kettro-manager").utf8_str(),
                   stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CCmdLine::EInfo::eVersion:
        std::fputs((MakeVersionLine() + "\n").utf8_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CCmdLine::EInfo::eNone:
        break;
    }
    wxApp::SetInitializerFunction([]() -> wxAppConsole* { return new CApp; });
    return wxEntry(argc, argv);
}
