// Writes screenshots of the bank dialogs, for the documentation. With a window manager, so
// that the pictures show the title bar:
//   xvfb-run -a sh -c 'openbox & sleep 1; build/Tests/Src/dialog-shots docs'
// gives docs/dialog-get.png (Get Kit Bank, eight banks) and docs/dialog-send.png (Send Sound
// Bank with a file selected), taken with ImageMagick's import while the dialog is shown.
#include "Dialog/DialogBankDownload.h"
#include "Dialog/DialogBankUpload.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <cstdio>

#include "WxTest.h"

void KettroManagerInitXML();

namespace
{

SConfig Config(const char* ext, const char* description, std::initializer_list<const char*> names)
{
    SConfig config;
    config.strExt = ext;
    config.strDescription = description;
    config.nEntryCnt = 50;
    for (const char* name : names)
    {
        config.arrBankNames.emplace_back(name);
    }
    config.nBankCnt = static_cast<unsigned int>(config.arrBankNames.size());
    return config;
}

// Shows `dialog` modally and, once it is on screen, saves a picture of it to `file`.
bool Shoot(wxDialog& dialog, const wxString& file)
{
    bool ok = false;
    dialog.CallAfter(
        [&]
        {
            // let the window manager activate the dialog and the server draw everything
            dialog.Raise();
            Kettro::Test::PumpFor(std::chrono::seconds(1));
            // -frame: with the window manager's title bar, when one runs
            const wxString command =
                wxString::Format("import -frame -window \"%s\" \"%s\"", dialog.GetTitle(), file);
            // NODISABLE: a disabled dialog would be drawn greyed out in the picture
            ok = wxExecute(command, wxEXEC_SYNC | wxEXEC_NODISABLE) == 0;
            dialog.EndModal(1);
        });
    dialog.ShowModal();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    wxApp::SetInstance(new wxApp()); // the toolkit owns it and deletes it in wxEntryCleanup
    if (!wxEntryStart(argc, argv))
    {
        return 1;
    }
    wxInitAllImageHandlers();
    wxXmlResource::Get()->InitAllHandlers();
    KettroManagerInitXML();

    const wxString folder = wxString(argv[1]) + "/";
    SConfig kit =
        Config("kxr_kitbank", "Kettro Kit Bank", {"A", "B", "C", "D", "E", "F", "G", "H"});
    kit.nBank = 1;
    SConfig drum = Config("kxr_drumbank", "Kettro Drum Bank",
                          {"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8"});
    drum.strFile = "/home/user/Banks/Live Set.kxr_drumbank";
    drum.nBank = 2;

    bool ok = true;
    {
        CDialogBankUpload get(kit);
        ok = Shoot(get, folder + "dialog-get.png") && ok;
    }
    {
        CDialogBankDownload send(drum);
        ok = Shoot(send, folder + "dialog-send.png") && ok;
    }
    wxEntryCleanup();
    return ok ? 0 : 1;
}
