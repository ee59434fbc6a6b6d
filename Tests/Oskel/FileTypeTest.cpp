#include "Oskel/FileSystem/FileType.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>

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

// The code a string converts to in the current locale: its first four bytes up to a NUL,
// nothing when the string does not convert.
std::string LocaleCode(const wxString& text)
{
    const wxCharBuffer bytes = text.mb_str(*wxConvCurrent);
    if (bytes.data() == nullptr)
        return {};
    const std::string code(bytes.data(), std::min<size_t>(bytes.length(), 4));
    return code.substr(0, code.find('\0'));
}

// Strings and a header's four bytes give the code their conversion in the current locale
// gives, and the type gives back the bytes of its string; in a plain and in a UTF-8 locale.
TEST(FileType, CodesAreTheLocalesConversion)
{
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    for (const char* locale : {"C", "C.UTF-8"})
    {
        if (std::setlocale(LC_CTYPE, locale) == nullptr)
            continue;
        const std::wstring strings[] = {
            L"kxrk",                   // ASCII
            L"kxrk\u00e9",             // a fifth character that only some locales convert
            L"k\u00e9r",               // a letter with an accent within the four
            std::wstring(L"ab\0z", 4), // an embedded NUL ends the code
        };
        for (const std::wstring& text : strings)
        {
            const wxString string(text);
            SCOPED_TRACE(std::string(locale) + ": " + string.utf8_string());
            EXPECT_STREQ(CFileType(string).GetCode(), LocaleCode(string).c_str());
        }

        const char* const headers[] = {
            "kxrk",             // a kit file
            "kxr\0",            // three letters, NUL-padded
            "\0xyz",            // empty: the invalid type
            "ab\0z",            // what follows a NUL is not part of the code
            "k\xc3\xa9r",       // UTF-8 for a letter with an accent
            "\xff\xfe\x01\x02", // not UTF-8
            "\x80\x61\x62\x63", // a lone continuation byte, then "abc"
        };
        for (const char* header : headers)
        {
            SCOPED_TRACE(std::string(locale) + ": " + header);
            const char code[5] = {header[0], header[1], header[2], header[3], 0};
            const wxString string(code, *wxConvCurrent);
            const CFileType fromBytes(header, 4);
            EXPECT_STREQ(fromBytes.GetCode(), LocaleCode(string).c_str());

            char bytes[4] = {1, 1, 1, 1};
            fromBytes.GetBytes(bytes);
            const std::string expected = LocaleCode(fromBytes.GetString());
            EXPECT_EQ(std::string(bytes, 4), expected + std::string(4 - expected.size(), '\0'));
        }
    }
    std::setlocale(LC_CTYPE, saved.c_str());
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
