// The main window's side of the engine's bank commands: its bank dialogs (IBankDialogs).
#include "Dialog/DialogBankDownload.h"
#include "Dialog/DialogBankUpload.h"
#include "FrmMain.h"

namespace
{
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
    return Choose<CDialogBankDownload>(config);
}
