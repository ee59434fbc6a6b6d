#pragma once

#include "Oskel/FileStream/FileStream.h"

// The packed QOR program container. Multi-byte numbers big-endian; only these fields are read:
//
//   offset size field
//    0      4   magic "CQOR"
//    4      2   header version: 0x0423-0x042F, 0x0430, 0x0440, 0x0450, 0x0464
//    6      4   byte sum of every byte from offset 22 to the end of the file
//   22      2   body format: 0x0407-0x042F, 0x0430, 0x0440, 0x0450, 0x0464
//   24      1   main type (the program's bank)
//   26      1   minor version digit
//  124      1   entry + 1 (0: no entry)
//
// The readers take the 22-byte header and the 103-byte block at offset 22 in one piece each.
// A file too short for either fails the check that needs it.
namespace Oskel::FileStream
{

class CQORFileInputStream : public CKelmFileInputStreamBase
{
public:
    static constexpr unsigned s_kHeaderSize = 22;
    static constexpr unsigned s_kBlockSize = 103;

    // Positions and sizes are those of the whole file. With eVerify the byte sum is checked
    // (eChecksumError); a header or block that fails its check gives eHeaderError.
    CQORFileInputStream(const wxString& path, CMetaData& meta, EVerify verify);
    CQORFileInputStream(const CInputSource& source, CMetaData& meta, EVerify verify);

    EStreamType GetStreamType() const override { return eStreamQOR; }

    // The byte sum from offset 22 to the end against expected: eSuccess or eChecksumError.
    EResult VerifyChecksum(unsigned expected);
    EResult PopulateMetaData();

    // These read through the stream's own SetPos/Read, so on a BIN stream whose body is a
    // QOR file they read the body. The stream position is restored.
    static bool S_IsQOR(CKelmFileInputStreamBase& stream);
    // eTagError for a wrong magic, eUnsupportedVersion for a header version or body format
    // that is not accepted (or a block the file is too short for).
    static EResult S_GetMainType(CKelmFileInputStreamBase& stream, int* type);
    // Format x 100 + minor version digit x 10; only header versions 0x0440, 0x0450 and 0x0464
    // have a format, the others give eUnsupportedVersion.
    static EResult S_GetVersion(CKelmFileInputStreamBase& stream, unsigned* version);

private:
    long long m_nFileSize = 0;
};

} // namespace Oskel::FileStream
