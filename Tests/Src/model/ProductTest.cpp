/*
 * Checks how the build number sizes the instrument's memory, how banks and entities are named, and
 * how destination entries are claimed. A model's build decides how many kit banks it reports,
 * while the drum banks and the fifty entries per bank stay the same. The destination check
 * remembers its claims and its last error between calls, so the order of calls in its test
 * matters.
 */
#include <gtest/gtest.h>

#include "Product.h"

TEST(ProductTest, BeforeAnyHandshakeThereAreEightKitBanksOfFiftyEntries)
{
    const Product::SModel model;
    // The build defaults to the largest unsigned value, which lies past 128 and so gives the eight
    // kit banks expected below.
    EXPECT_EQ(model.nBuild, 0xFFFFFFFFu);
    EXPECT_EQ(model.GetBankCnt_Perf(), 8u);
    EXPECT_EQ(Product::GetEntryCnt_Perf(), 50u);
    EXPECT_EQ(model.GetBankCnt_Patch(), 8u);
    EXPECT_EQ(Product::GetEntryCnt_Patch(), 50u);
}

TEST(ProductTest, BuildDecidesTheNumberOfKitBanks)
{
    struct SCase
    {
        unsigned int build;
        unsigned int kitBanks;
    };
    const SCase cases[] = {
        {0, 4},          // oldest build
        {128, 4},        // exactly 128 still has four
        {129, 8},        // first build with eight
        {0xFFFF, 8},     // a version reply without numbers
        {0xFFFFFFFF, 8}, // largest
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.build);
        const Product::SModel model{c.build};
        EXPECT_EQ(model.GetBankCnt_Perf(), c.kitBanks);
        EXPECT_EQ(Product::GetEntryCnt_Perf(), 50u);
        EXPECT_EQ(model.GetBankCnt_Patch(), 8u);
        EXPECT_EQ(Product::GetEntryCnt_Patch(), 50u);
    }
}

TEST(ProductTest, BankAndEntityNames)
{
    const char* const kits[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    const char* const drums[] = {"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8"};
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_STREQ(Product::GetBankName_Perf(i), kits[i]);
        EXPECT_STREQ(Product::GetBankName_Patch(i), drums[i]);
    }
    // -1 and 8 lie just outside the valid indexes 0 to 7.
    for (int i : {-1, 8, 1000})
    {
        SCOPED_TRACE(i);
        EXPECT_STREQ(Product::GetBankName_Perf(i), "Unknown");
        EXPECT_STREQ(Product::GetBankName_Patch(i), "Unknown");
    }
    EXPECT_STREQ(Product::GetEntityName_Perf(), "Kit");
    EXPECT_STREQ(Product::GetEntityName_Patch(), "Drum");
}

TEST(DestCheckTest, ClaimsEachEntryOnceInsideTheBank)
{
    CDestCheck check(50);
    EXPECT_EQ(check.GetErrorString(), "Success");

    EXPECT_TRUE(check.AddDest(0));
    EXPECT_TRUE(check.AddDest(49));
    EXPECT_EQ(check.GetErrorString(), "Success");

    EXPECT_FALSE(check.AddDest(50));
    EXPECT_EQ(check.GetErrorString(), "Program meta data is invalid (entry 50 >= 50)");

    EXPECT_TRUE(check.AddDest(3));
    EXPECT_FALSE(check.AddDest(3));
    // This message counts from one, so entry 3 is reported as 4, while the range message above
    // prints the index as passed.
    EXPECT_EQ(check.GetErrorString(), "Several programs want program destination 4");

    // A refusal changes no slot: 7 is still free after an out-of-range attempt.
    EXPECT_FALSE(check.AddDest(0xFFFFFFFF));
    // 0xFFFFFFFF is refused as too large, yet the text prints it as a signed number, hence -1.
    EXPECT_EQ(check.GetErrorString(), "Program meta data is invalid (entry -1 >= 50)");
    EXPECT_TRUE(check.AddDest(7));
}
