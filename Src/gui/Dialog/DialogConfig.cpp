/*
 * Builds the dialog settings for both bank kinds through one helper, so the two public functions
 * differ only in the extension, description, counts and name table they hand over.
 */
#include "Dialog/DialogConfig.h"

#include "Product.h"

namespace
{

// The fields both kinds fill alike; the bank names come from the kind's name table.
SConfig MakeConfig(const char* ext, const char* description, unsigned int entryCnt,
                   unsigned int bankCnt, const char* (*bankName)(int))
{
    SConfig config;
    config.strExt = ext;
    config.strDescription = description;
    config.nEntryCnt = entryCnt;
    config.nBankCnt = bankCnt;
    // Index i becomes entry i, so a bank's place in the list is its number: a count of 3 asks for
    // names 0, 1 and 2.
    for (unsigned int i = 0; i < bankCnt; ++i)
    {
        config.arrBankNames.emplace_back(bankName(static_cast<int>(i)));
    }
    return config;
}

} // namespace

SConfig S_PerfGetConfig(const Product::SModel& model)
{
    return MakeConfig("kxr_kitbank", "Kettro Kit Bank", Product::GetEntryCnt_Perf(),
                      model.GetBankCnt_Perf(), &Product::GetBankName_Perf);
}

SConfig S_PatchGetConfig(const Product::SModel& model)
{
    return MakeConfig("kxr_drumbank", "Kettro Drum Bank", Product::GetEntryCnt_Patch(),
                      model.GetBankCnt_Patch(), &Product::GetBankName_Patch);
}
