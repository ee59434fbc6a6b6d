// The main window's bank dialogs: the Get and the Send dialog, with the Send's check boxes
// remembered.
#include "Dialog/DialogBankDownload.h"
#include "Dialog/DialogBankUpload.h"
#include "FrmMain.h"

#include <wx/config.h>

namespace
{
// Absolute keys: the configuration's current group wanders (see CFrmMain::ResolveWorkingDir).
const char* const kKeySafetyCopy = "/Send/KeepSafetyCopy";
const char* const kKeyVerify = "/Send/VerifyAfterSending";

// A confirmed dialog's choice into config, then whatever more takes from the dialog; false
// when the user cancelled.
template <class TDialog, class TMore> bool Choose(SConfig& config, TMore more)
{
    TDialog dialog(config);
    if (dialog.ShowModal() != 0)
        return false;
    config.strPath = dialog.GetPath();
    config.nBank = dialog.GetBank();
    config.strFile = dialog.GetFile();
    more(dialog);
    return true;
}
} // namespace

bool CFrmMain::ChooseBankUpload(SConfig& config)
{
    return Choose<CDialogBankUpload>(config, [](const CDialogBankUpload&) {});
}

bool CFrmMain::ChooseBankDownload(SConfig& config)
{
    // The check boxes start as the user left them last time.
    wxConfigBase* store = wxConfigBase::Get(false);
    if (store != nullptr)
    {
        config.bSafetyCopy = store->ReadBool(kKeySafetyCopy, true);
        config.bVerify = store->ReadBool(kKeyVerify, true);
    }
    return Choose<CDialogBankDownload>(config,
                                       [&](const CDialogBankDownload& dialog)
                                       {
                                           config.bSafetyCopy = dialog.GetSafetyCopy();
                                           config.bVerify = dialog.GetVerify();
                                           if (store == nullptr)
                                               return;
                                           store->Write(kKeySafetyCopy, config.bSafetyCopy);
                                           store->Write(kKeyVerify, config.bVerify);
                                       });
}
