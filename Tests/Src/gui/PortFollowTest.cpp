// What the status line says is missing of the remembered port pair, and how the instrument's
// software version reads.
#include "PortFollow.h"
#include "Texts.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Checks two text functions against tables: which remembered ports are absent from the current
// lists, and how a version and build number are written out.
struct SMissingCase
{
    const char* what;
    const char* in;
    const char* out;
    const char* expected;
};

// The two lists share no name, so a port looked up in the wrong list shows as missing.
const std::vector<wxString> kInputs = {"Kettro Out:Kettro", "decoy1:out"};
const std::vector<wxString> kOutputs = {"Kettro In:Kettro", "decoy1:in"};

// "<no name>" for the input and an empty output both mean nothing is remembered, so neither is
// reported. When both are missing, the input comes first.
const SMissingCase kMissingCases[] = {
    {"both listed", "Kettro Out:Kettro", "Kettro In:Kettro", ""},
    {"input gone", "Other Out:Other", "Kettro In:Kettro", "in \"Other Out:Other\""},
    {"output gone", "Kettro Out:Kettro", "Other In:Other", "out \"Other In:Other\""},
    {"both gone", "A", "B", "in \"A\", out \"B\""},
    {"names compared exactly", "kettro out:kettro", "Kettro In:Kettro", "in \"kettro out:kettro\""},
    {"an input name is not an output", "Kettro Out:Kettro", "Kettro Out:Kettro",
     "out \"Kettro Out:Kettro\""},
    {"nothing remembered", "<no name>", "", ""},
    {"only the output remembered and gone", "<no name>", "B", "out \"B\""},
};

TEST(PortFollow, MissingNamesOnlyTheRememberedPortsNotListed)
{
    for (const SMissingCase& c : kMissingCases)
        EXPECT_EQ(CPortFollow::S_Missing(c.in, c.out, kInputs, kOutputs), c.expected) << c.what;
}

TEST(DrumFinder, SoftwareTextSplitsTheVersionIntoMajorAndTwoDigitMinor)
{
    // The version is split by 100, with the remainder padded to two digits: 260 gives 2 and 60, 5
    // gives 0 and 05, and 65535 gives 655 and 35.
    const struct
    {
        unsigned int version, build;
        const char* expected;
    } cases[] = {
        {260, 129, "software 2.60 build 129"},
        {123, 7, "software 1.23 build 7"},
        {5, 0, "software 0.05 build 0"},
        {65535, 65535, "software 655.35 build 65535"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Texts::SoftwareText(c.version, c.build), c.expected) << c.expected;
}

} // namespace
