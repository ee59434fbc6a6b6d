// The main window's side of the engine's bank commands: its bank dialogs (IBankDialogs).
#include "Dialog/DialogBankDownload.h"
#include "Dialog/DialogBankUpload.h"
#include "FrmMain.h"

#include <wx/config.h>

namespace
{
// Absolute keys: the configuration's current group wanders (see CFrmMain::ResolveWorkingDir).
const char* const kKeySafetyCopy = "/Send/KeepSafetyCopy";
const char* const kKeyVerify = "/Send/VerifyAfterSending";

// A confirmed dialog's choice into config; false when the user cancelled.
template <class TDialog> bool Choose(SConfig& config)
{
    TDialog dialog(config);
    if (dialog.ShowModal() != 0)
        return false;
    config.strPath = dialog.GetPath();
    config.nBank = dialog.GetBank();
    config.strFile = dialog.GetFile();
    return true;
}
} // namespace

bool CFrmMain::ChooseBankUpload(SConfig& config)
{
    return Choose<CDialogBankUpload>(config);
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
    CDialogBankDownload dialog(config);
    if (dialog.ShowModal() != 0)
        return false;
    config.strPath = dialog.GetPath();
    config.nBank = dialog.GetBank();
    config.strFile = dialog.GetFile();
    config.bSafetyCopy = dialog.GetSafetyCopy();
    config.bVerify = dialog.GetVerify();
    if (store != nullptr)
    {
        store->Write(kKeySafetyCopy, config.bSafetyCopy);
        store->Write(kKeyVerify, config.bVerify);
    }
    return true;
}
