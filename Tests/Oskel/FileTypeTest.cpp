#include "Oskel/FileSystem/FileType.h"

#include <gtest/gtest.h>

#include "WxTest.h"

using Oskel::FileSystem::CFileType;

namespace
{

const auto& g_wx = Kettro::Test::UseWx();

TEST(FileType, CodesCompareByteByByteOverFourCharacters)
{
    struct SCase
    {
        const char* what;
        CFileType a;
        CFileType b;
        bool equal;
    };
    const SCase cases[] = {
        {"upper case differs from lower case", CFileType(wxString("KXRK")),
         CFileType(wxString("kxrk")), false},
        {"a fifth letter is dropped", CFileType(wxString("kxrkx")), CFileType(wxString("kxrk")),
         true},
        {"the empty string is the invalid type", CFileType(wxString("")), CFileType::s_kInvalid,
         true},
        {"the default type is the invalid type", CFileType(), CFileType::s_kInvalid, true},
        {"three letters are not four", CFileType(wxString("kxr")), CFileType(wxString("kxrk")),
         false},
        {"numeric form of four letters", CFileType(0x6B78726Bu), CFileType(wxString("kxrk")), true},
        {"numeric form of three letters", CFileType(0x61626300u), CFileType(wxString("abc")), true},
        {"a leading zero byte ends the code at once", CFileType(0x00616263u), CFileType::s_kInvalid,
         true},
        {"a zero byte inside ends the code there", CFileType(0x61006263u), CFileType(wxString("a")),
         true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(FileType, NumericFormPacksTheFirstCharacterIntoTheTopByte)
{
    EXPECT_EQ(CFileType::Ext2Type(wxString("abcd")), 0x61626364u);
    EXPECT_EQ(CFileType::Ext2Type(wxString("abc")), 0x61626300u);
    EXPECT_EQ(CFileType::Ext2Type(wxString("abcdef")), 0x61626364u);
    EXPECT_EQ(CFileType::Ext2Type(wxString("")), 0u);
    EXPECT_EQ(CFileType::Ext2Type("kxrd"), 0x6B787264u);
    EXPECT_EQ(CFileType::Ext2Type("kxrdxx"), 0x6B787264u);
    EXPECT_EQ(CFileType::Ext2Type(""), 0u);

    EXPECT_EQ(CFileType(wxString("kxrk")).GetType(), 0x6B78726Bu);
    EXPECT_EQ(CFileType(wxString("ab")).GetType(), 0x61620000u);
    EXPECT_EQ(CFileType::s_kInvalid.GetType(), 0u);

    EXPECT_EQ(CFileType::Type2Ext(0x61626364u), "abcd");
    EXPECT_EQ(CFileType::Type2Ext(0x61626300u), "abc");
    EXPECT_EQ(CFileType::Type2Ext(0u), "");
    EXPECT_EQ(CFileType(0x61626300u).GetString(), "abc");
}

TEST(FileType, StringFormKeepsAtMostFourCharactersAndInitResets)
{
    CFileType type(wxString("kxr_kitbank"));
    EXPECT_EQ(type.GetString(), "kxr_");
    EXPECT_STREQ(type.GetCode(), "kxr_");
    type.Init();
    EXPECT_EQ(type, CFileType::s_kInvalid);
    EXPECT_EQ(type.GetString(), "");
    EXPECT_EQ(CFileType::S_GetAllTypes().GetString(), "*");
}

TEST(FileType, ConstantsOfOtherProductsAreValidAndDistinct)
{
    const CFileType constants[] = {CFileType::s_kQOR, CFileType::s_kQORX, CFileType::s_kVelPerf,
                                   CFileType::s_kVelPatch, CFileType::s_kVelSample};
    for (size_t i = 0; i < std::size(constants); ++i)
    {
        SCOPED_TRACE(constants[i].GetString());
        EXPECT_NE(constants[i], CFileType::s_kInvalid);
        EXPECT_NE(constants[i], CFileType(wxString("kxrk")));
        EXPECT_NE(constants[i], CFileType(wxString("kxrd")));
        for (size_t j = i + 1; j < std::size(constants); ++j)
            EXPECT_NE(constants[i], constants[j]);
    }
}

} // namespace
