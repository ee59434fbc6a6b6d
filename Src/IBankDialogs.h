// How the engine's bank commands ask the user which bank and which file: the window shows its
// bank dialogs. GUI thread only.
#pragma once

#include "Dialog/DialogConfig.h"

class IBankDialogs
{
public:
    virtual ~IBankDialogs() = default;
    IBankDialogs(const IBankDialogs&) = delete;
    IBankDialogs& operator=(const IBankDialogs&) = delete;

    // Shows the Get (fetch) or the Send dialog modally for config. True when the user confirmed
    // a choice: config's strPath, nBank and strFile then hold it. False when cancelled.
    virtual bool ChooseBankUpload(SConfig& config) = 0;
    virtual bool ChooseBankDownload(SConfig& config) = 0;

protected:
    IBankDialogs() = default;
};
