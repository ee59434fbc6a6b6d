// How the engine's bank commands ask the user which bank and which file: the window shows its
// bank dialogs. GUI thread only.
#pragma once

#include "BankArchive.h"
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
    // A confirmed Send with a safety copy or a verify (config's bSafetyCopy, bVerify), which
    // the front end runs on a session of its own. True when it took the Send over: the engine
    // then sends nothing itself.
    virtual bool TakeOverSend(Bank::EKind kind, const SConfig& config)
    {
        (void)kind;
        (void)config;
        return false;
    }

protected:
    IBankDialogs() = default;
};
