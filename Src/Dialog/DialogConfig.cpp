/*
 * Builds the bank-dialog settings for kits and drums from fixed file type texts and the counts and
 * names that Product reports at each call.
 */
#include "Dialog/DialogConfig.h"

#include "Product.h"

SConfig S_PerfGetConfig()
{
    SConfig config;
    config.strExt = "kxr_kitbank";
    config.strDescription = "Kettro Kit Bank";
    config.nEntryCnt = Product::GetEntryCnt_Perf();
    config.nBankCnt = Product::GetBankCnt_Perf();
    // Names are added in bank order, so a name's place in the list is its zero-based bank number.
    for (unsigned int i = 0; i < config.nBankCnt; ++i)
    {
        config.arrBankNames.emplace_back(Product::GetBankName_Perf(static_cast<int>(i)));
    }
    return config;
}

SConfig S_PatchGetConfig()
{
    SConfig config;
    config.strExt = "kxr_drumbank";
    config.strDescription = "Kettro Drum Bank";
    config.nEntryCnt = Product::GetEntryCnt_Patch();
    config.nBankCnt = Product::GetBankCnt_Patch();
    for (unsigned int i = 0; i < config.nBankCnt; ++i)
    {
        config.arrBankNames.emplace_back(Product::GetBankName_Patch(static_cast<int>(i)));
    }
    return config;
}
