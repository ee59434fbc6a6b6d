#pragma once

#include <wx/string.h>

namespace Oskel::FileSystem
{

// A four-character file-type code, such as "kxrk" for a kit program file. The code is
// the first four characters of a program file's extension and is stored in the header
// of the BIN container. Shorter codes are NUL-padded; the empty code is the invalid type.
// Comparison is byte by byte and case-sensitive.
class CFileType
{
public:
    static const CFileType s_kInvalid;
    // Codes of other products of the instrument's maker. s_kQOR and s_kQORX are the two
    // packed-program types that the stream factory looks into.
    static const CFileType s_kQOR;
    static const CFileType s_kQORX;
    static const CFileType s_kVelPerf;
    static const CFileType s_kVelPatch;
    static const CFileType s_kVelSample;

    CFileType() { Init(); }
    // The string in the current locale's multibyte encoding; its first four bytes are kept.
    // A string that cannot be converted gives the invalid type.
    explicit CFileType(const wxString& code);
    // The numeric form: the first character in the top byte (see Ext2Type).
    explicit CFileType(unsigned type);
    // Up to len bytes of a code in the current locale's multibyte encoding, as a file header
    // stores it, up to the first NUL: what the string constructor makes of the same bytes
    // converted to a string. Bytes that do not convert give the invalid type.
    CFileType(const char* bytes, size_t len);

    void Init();
    wxString GetString() const;
    // The code in the current locale's multibyte encoding as GetString() would give it,
    // NUL-padded to four bytes (all NUL when it does not convert).
    void GetBytes(char (&bytes)[4]) const;
    unsigned GetType() const;
    // The raw code, always NUL-terminated.
    const char* GetCode() const { return m_code; }

    bool operator==(const CFileType& other) const;
    bool operator!=(const CFileType& other) const { return !(*this == other); }

    // The characters of the numeric form, top byte first, up to the first zero byte.
    static wxString Type2Ext(unsigned type);
    // The first four bytes of ext, converted with the current locale, packed as below.
    static unsigned Ext2Type(const char* ext);
    // The first up to four characters c0..c3 packed as c0 << 24 | c1 << 16 | c2 << 8 | c3;
    // absent characters are 0.
    static unsigned Ext2Type(const wxString& ext);
    // The wildcard type "*".
    static CFileType S_GetAllTypes();

private:
    void Assign(const char* bytes, size_t len);
    // True when the bytes up to len or the first NUL are 7-bit ASCII, which every locale this
    // program runs in converts to the same characters and back.
    static bool IsPlainAscii(const char* bytes, size_t len);

    char m_code[5];
};

} // namespace Oskel::FileSystem
