/*
 * Keeps a file type as a code of up to four characters and converts it between string, bytes and a
 * 32-bit number with the first character in the top byte. The constructors zero the code and then
 * fill it; plain ASCII is copied directly, while other characters pass through the current
 * locale's converter. Codes are compared as four raw bytes, so unused places must stay zero.
 */
#include "Oskel/FileSystem/FileType.h"

#include <cstring>

#include <wx/strconv.h>

namespace Oskel::FileSystem
{

const CFileType CFileType::s_kInvalid;
const CFileType CFileType::s_kQOR(wxString("qor"));
const CFileType CFileType::s_kQORX(wxString("qorx"));
const CFileType CFileType::s_kVelPerf(wxString("vprf"));
const CFileType CFileType::s_kVelPatch(wxString("vpch"));
const CFileType CFileType::s_kVelSample(wxString("vsmp"));

CFileType::CFileType(const wxString& code)
{
    Init();
    if (code.empty())
        return;
    // Plain ASCII converts to the same bytes in every locale this program runs in.
    bool ascii = true;
    for (const wxUniChar c : code)
        ascii = ascii && c.GetValue() < 0x80;
    if (ascii)
    {
        // Longer codes are cut: "qorxy" becomes "qorx".
        for (size_t i = 0; i < 4 && i < code.length() && code[i] != 0; ++i)
            m_code[i] = static_cast<char>(code[i].GetValue());
        return;
    }
    const wxCharBuffer bytes = code.mb_str(*wxConvCurrent);
    // A string the locale cannot encode leaves the code all zeros, as Init set it.
    if (bytes.data() == nullptr)
        return;
    Assign(bytes.data(), bytes.length());
}

CFileType::CFileType(unsigned type)
{
    // Top byte first: 0x716F7200 gives "qor", whose fourth byte is zero.
    const char bytes[4] = {static_cast<char>((type >> 24) & 0xFF),
                           static_cast<char>((type >> 16) & 0xFF),
                           static_cast<char>((type >> 8) & 0xFF), static_cast<char>(type & 0xFF)};
    *this = CFileType(bytes, sizeof(bytes));
}

// Plain ASCII needs no conversion: the round trip through a string gives the same bytes.
// Anything else takes that round trip, so a code the locale cannot read stays invalid.
CFileType::CFileType(const char* bytes, size_t len)
{
    // Comes first so that an early return leaves a zeroed code.
    Init();
    if (bytes == nullptr)
        return;
    if (IsPlainAscii(bytes, len))
    {
        Assign(bytes, len);
        return;
    }
    // The fifth byte stays 0 and ends the string for the conversion below.
    char code[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < len && bytes[i] != 0; ++i)
        code[i] = bytes[i];
    *this = CFileType(wxString(code, *wxConvCurrent));
}

// Looks no further than the first NUL, so an empty code counts as ASCII.
bool CFileType::IsPlainAscii(const char* bytes, size_t len)
{
    for (size_t i = 0; i < len && bytes[i] != 0; ++i)
        if ((static_cast<unsigned char>(bytes[i]) & 0x80) != 0)
            return false;
    return true;
}

void CFileType::Init()
{
    std::memset(m_code, 0, sizeof(m_code));
}

void CFileType::Assign(const char* bytes, size_t len)
{
    // Copy up to four bytes, stopping at a NUL so that the code always reads as a string.
    for (size_t i = 0; i < 4 && i < len && bytes[i] != 0; ++i)
        m_code[i] = bytes[i];
}

wxString CFileType::GetString() const
{
    return wxString(m_code, *wxConvCurrent);
}

// Fills exactly four bytes with no terminator: a four-character code leaves no NUL, a shorter one
// is padded with zeros.
void CFileType::GetBytes(char (&bytes)[4]) const
{
    std::memset(bytes, 0, sizeof(bytes));
    if (IsPlainAscii(m_code, 4))
    {
        std::memcpy(bytes, m_code, sizeof(bytes));
        return;
    }
    const wxCharBuffer converted = GetString().mb_str(*wxConvCurrent);
    // The converted text can be shorter or longer than four bytes, so the copy is limited both
    // ways.
    if (converted.data() != nullptr)
        std::memcpy(bytes, converted.data(), converted.length() < 4 ? converted.length() : 4);
}

unsigned CFileType::GetType() const
{
    return Ext2Type(m_code);
}

// An exact byte comparison: "QOR" and "qor" are different types.
bool CFileType::operator==(const CFileType& other) const
{
    return std::memcmp(m_code, other.m_code, 4) == 0;
}

wxString CFileType::Type2Ext(unsigned type)
{
    const char bytes[5] = {
        static_cast<char>((type >> 24) & 0xFF), static_cast<char>((type >> 16) & 0xFF),
        static_cast<char>((type >> 8) & 0xFF), static_cast<char>(type & 0xFF), 0};
    return wxString(bytes, *wxConvCurrent);
}

unsigned CFileType::Ext2Type(const char* ext)
{
    if (ext == nullptr)
        return 0;
    // Takes at most four characters, so a longer extension counts by its beginning.
    char bytes[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < 4 && ext[i] != 0; ++i)
        bytes[i] = ext[i];
    return Ext2Type(wxString(bytes, *wxConvCurrent));
}

unsigned CFileType::Ext2Type(const wxString& ext)
{
    unsigned type = 0;
    const size_t count = ext.length() < 4 ? ext.length() : 4;
    // "qor" puts 0x71, 0x6F and 0x72 into the upper three bytes, giving 0x716F7200; missing
    // characters leave zeros at the low end.
    for (size_t i = 0; i < count; ++i)
        type |= static_cast<unsigned>(ext[i].GetValue()) << (8 * (3 - i));
    return type;
}

// The "*" is stored like any other code. operator== gives it no wildcard meaning, so code that
// filters by type has to test for it.
CFileType CFileType::S_GetAllTypes()
{
    return CFileType(wxString("*"));
}

} // namespace Oskel::FileSystem
