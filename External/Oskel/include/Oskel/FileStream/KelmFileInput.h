#pragma once

#include <memory>

#include "Oskel/FileStream/FileStream.h"

namespace Oskel::FileStream
{

// Moves a program to another location while its file is opened by CKelmFileInput.
class IConvert
{
public:
    IConvert() = default;
    virtual ~IConvert() = default;
    IConvert(const IConvert&) = delete;
    IConvert& operator=(const IConvert&) = delete;

    // Returns 0 when *newBank and *newEntry hold the location to use; anything else keeps
    // bank and entry as they are.
    virtual int ConvertLocation(const FileSystem::CFileType& fileType, EStreamType streamType,
                                unsigned category, unsigned bank, unsigned entry, unsigned* newBank,
                                unsigned* newEntry) const = 0;

    // The hook that changes nothing.
    static const IConvert& GetDefault();
};

// Opens a program file of any kind (plain, BIN or QOR), chosen by its content.
class CKelmFileInput
{
public:
    explicit CKelmFileInput(const wxString& path) : m_source(path) {}
    explicit CKelmFileInput(const CInputSource& source) : m_source(source) {}

    // Creates the stream that fits the file's content on the caller's metadata and completes
    // the metadata (FixMetaData). When the file cannot be opened at all, the result is
    // returned and stream is left empty; otherwise stream holds the new stream, also when the
    // result is not eSuccess.
    EResult CreateStream(std::unique_ptr<CKelmFileInputStreamBase>& stream, CMetaData& meta,
                         const IConvert& convert, EVerify verify) const;

    // A BIN file whose type is a packed program carries a QOR file as its body: its bank (and
    // version, when unset) come from that body. Then convert may move bank and entry.
    static EResult FixMetaData(CKelmFileInputStreamBase& stream, CMetaData& meta,
                               const IConvert& convert);

    const wxString& GetFileName() const { return m_source.GetName(); }

private:
    CInputSource m_source;
};

} // namespace Oskel::FileStream
