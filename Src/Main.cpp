// Process entry: registers the application factory and hands control to the toolkit, which
// creates the application object (CApp) and runs it.
#include "App.h"

#include <wx/init.h>

int main(int argc, char** argv)
{
    wxApp::SetInitializerFunction([]() -> wxAppConsole* { return new CApp; });
    return wxEntry(argc, argv);
}
