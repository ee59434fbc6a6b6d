#include "Oskel/FileStream/KelmFileInput.h"

#include "Oskel/FileStream/BINFileStream.h"
#include "Oskel/FileStream/QORFileStream.h"

namespace Oskel::FileStream
{

namespace
{

class CNoConvert : public IConvert
{
public:
    int ConvertLocation(const FileSystem::CFileType&, EStreamType, unsigned, unsigned, unsigned,
                        unsigned*, unsigned*) const override
    {
        return 1;
    }
};

} // namespace

const IConvert& IConvert::GetDefault()
{
    static const CNoConvert s_noConvert;
    return s_noConvert;
}

EResult CKelmFileInput::CreateStream(std::unique_ptr<CKelmFileInputStreamBase>& stream,
                                     CMetaData& meta, const IConvert& convert, EVerify verify) const
{
    EStreamType kind = eStreamPlain;
    EResult probe = eSuccess;
    {
        // The probe has metadata of its own, so opening it leaves the caller's meta alone.
        CMetaData scratchMeta;
        CKelmFileInputStream scratch(m_source, scratchMeta);
        probe = scratch.GetResult();
        if (scratch.GetStream().IsOk() && probe == eSuccess)
        {
            if (CBINFileInputStream::S_IsBIN(scratch))
                kind = eStreamBIN;
            else if (CQORFileInputStream::S_IsQOR(scratch))
                kind = eStreamQOR;
        }
        scratch.Close();
    }
    // The caller's stream pointer is still unchanged here; after a failure further down it holds
    // the failed stream.
    if (probe != eSuccess)
        return probe;

    switch (kind)
    {
    case eStreamBIN:
        stream = std::make_unique<CBINFileInputStream>(m_source, meta, verify);
        break;
    case eStreamQOR:
        stream = std::make_unique<CQORFileInputStream>(m_source, meta, verify);
        break;
    case eStreamPlain:
    default:
        stream = std::make_unique<CKelmFileInputStream>(m_source, meta);
        break;
    }
    if (stream->GetResult() != eSuccess)
        return stream->GetResult();
    return FixMetaData(*stream, meta, convert);
}

EResult CKelmFileInput::FixMetaData(CKelmFileInputStreamBase& stream, CMetaData& meta,
                                    const IConvert& convert)
{
    EResult result = eSuccess;
    if (stream.GetStreamType() == eStreamBIN &&
        (meta.GetFileType() == FileSystem::CFileType::s_kQOR ||
         meta.GetFileType() == FileSystem::CFileType::s_kQORX))
    {
        int type = 0;
        result = CQORFileInputStream::S_GetMainType(stream, &type);
        if (result == eSuccess)
            meta.SetBank(static_cast<unsigned>(type));
        // A version other than 0xFFFFFFFF is kept and not read from the content.
        if (meta.GetVersion() == 0xFFFFFFFF)
        {
            unsigned version = 0;
            result = CQORFileInputStream::S_GetVersion(stream, &version);
            if (result == eSuccess)
                meta.SetVersion(version);
        }
    }
    // Both start with the present values, so a converter that sets just one leaves the other as it
    // was.
    unsigned bank = meta.GetBank();
    unsigned entry = meta.GetEntry();
    if (convert.ConvertLocation(meta.GetFileType(), stream.GetStreamType(), meta.GetCategory(),
                                meta.GetBank(), meta.GetEntry(), &bank, &entry) == 0)
    {
        meta.SetBank(bank);
        meta.SetEntry(entry);
    }
    return result;
}

} // namespace Oskel::FileStream
