// Not a test: bank editors on the given bank files, side by side, without an instrument, for
// trying drag and drop with the real pointer (by hand or with xdotool):
//   xvfb-run -a sh -c 'openbox & sleep 1; build/Tests/Src/editor-try a.kxr_kitbank b.kxr_kitbank'
// Each editor's File > Save writes its file; the program ends when the last editor closes.
#include "FrmBankEditor.h"

#include <wx/app.h>

#include <cstdio>

namespace
{
class CTryApp : public wxApp
{
public:
    bool OnInit() override
    {
        int x = 0;
        for (int i = 1; i < argc; ++i)
        {
            auto* editor = new CFrmBankEditor(nullptr, nullptr, Bank::eKit);
            if (!editor->Open(argv[i]))
            {
                std::fprintf(stderr, "cannot edit %s\n",
                             static_cast<const char*>(argv[i].utf8_str()));
                return false;
            }
            editor->SetPosition(wxPoint(x, 0));
            editor->Show();
            x += editor->GetSize().x + 10;
        }
        return argc > 1;
    }
};
} // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new CTryApp); // the toolkit owns the application object
    return wxEntry(argc, argv);
}
