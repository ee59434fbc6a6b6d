// The least a wxWidgets program does to show a window: one frame with a File menu whose Exit
// (Ctrl+Q) closes it. scripts/startup-time.sh starts it alternately with the program, so that the
// program's start-up time is read against what the toolkit alone costs on the same machine.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/frame.h>
#include <wx/menu.h>

namespace
{

class CMinimalApp : public wxApp
{
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal Frame"); // the toolkit owns it
        auto* file = new wxMenu;
        file->Append(wxID_EXIT, "E&xit\tCtrl+Q");
        auto* bar = new wxMenuBar;
        bar->Append(file, "&File");
        frame->SetMenuBar(bar);
        frame->Bind(
            wxEVT_MENU, [frame](wxCommandEvent&) { frame->Close(); }, wxID_EXIT);
        frame->Show();
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new CMinimalApp); // the toolkit owns it
    return wxEntry(argc, argv);
}
