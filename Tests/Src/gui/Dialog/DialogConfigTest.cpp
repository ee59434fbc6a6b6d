// The kit and drum configurations of the bank dialogs follow the product model.
#include "Dialog/DialogConfig.h"
#include "Product.h"

#include <gtest/gtest.h>

namespace
{

// The range constructor builds one wxString from each literal, which gives the expected lists the
// type of arrBankNames, so that EXPECT_EQ can compare whole vectors, order included.
std::vector<wxString> Names(std::initializer_list<const char*> names)
{
    return std::vector<wxString>(names.begin(), names.end());
}

TEST(DialogConfig, KitAndDrumConfigurationsFollowTheConnectedBuild)
{
    struct SCase
    {
        const char* what;
        unsigned int build;
        // A plain function pointer lets the kit and drum getters run through the same checks.
        SConfig (*get)(const Product::SModel&);
        const char* ext;
        const char* description;
        std::vector<wxString> names;
    };
    const std::vector<wxString> four = Names({"A", "B", "C", "D"});
    const std::vector<wxString> eight = Names({"A", "B", "C", "D", "E", "F", "G", "H"});
    // Both drum rows expect this one list: going from build 128 to 129 doubles the kit banks from
    // four to eight but leaves the drum banks at eight.
    const std::vector<wxString> drums = Names({"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8"});
    const SCase cases[] = {
        // a build of exactly 128 still has four kit banks
        {"kits, build 128", 128, S_PerfGetConfig, "kxr_kitbank", "Kettro Kit Bank", four},
        {"kits, build 129", 129, S_PerfGetConfig, "kxr_kitbank", "Kettro Kit Bank", eight},
        {"kits, build 1", 1, S_PerfGetConfig, "kxr_kitbank", "Kettro Kit Bank", four},
        {"drums, build 128", 128, S_PatchGetConfig, "kxr_drumbank", "Kettro Drum Bank", drums},
        {"drums, build 129", 129, S_PatchGetConfig, "kxr_drumbank", "Kettro Drum Bank", drums},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const SConfig config = c.get(Product::SModel{c.build});
        EXPECT_EQ(config.strExt, c.ext);
        EXPECT_EQ(config.strDescription, c.description);
        // The count is a field of its own beside the name list, so both are checked: build 128
        // must give 4 and A to D for kits.
        EXPECT_EQ(config.nBankCnt, c.names.size());
        EXPECT_EQ(config.arrBankNames, c.names);
        EXPECT_EQ(config.nEntryCnt, 50u);
        // the caller's part
        EXPECT_EQ(config.strPath, "");
        // Banks count from zero, so 0 is A for kits and U1 for drums.
        EXPECT_EQ(config.nBank, 0u);
        EXPECT_EQ(config.strFile, "");
    }
}

} // namespace
