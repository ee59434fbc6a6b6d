// Program files of any kind from outside: the stream factory and the QOR stream over arbitrary
// bytes read from memory (BIN files whose body is a QOR file included) must never read outside
// them.
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "Oskel/FileStream/KelmFileInput.h"
#include "Oskel/FileStream/QORFileStream.h"

using namespace Oskel::FileStream;

namespace
{

void Drain(CKelmFileInputStreamBase& stream, std::size_t limit)
{
    unsigned char chunk[4096];
    std::size_t total = 0;
    for (;;)
    {
        stream.Read(chunk, sizeof(chunk));
        if (stream.LastRead() == 0)
            break;
        total += stream.LastRead();
        if (total > limit)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzFiles::Toolkit();
    static const wxString s_name("program.qor"); // converted once: names are not fuzzed
    const CInputSource source(s_name, data, size);
    const CKelmFileInput input(source);

    for (const EVerify verify : {eVerify, eNoVerify})
    {
        // The metadata must outlive the stream that fills it.
        CMetaData meta;
        std::unique_ptr<CKelmFileInputStreamBase> stream;
        input.CreateStream(stream, meta, IConvert::GetDefault(), verify);
        if (stream)
        {
            int type = 0;
            unsigned version = 0;
            CQORFileInputStream::S_IsQOR(*stream);
            CQORFileInputStream::S_GetMainType(*stream, &type);
            CQORFileInputStream::S_GetVersion(*stream, &version);
            CKelmFileInput::FixMetaData(*stream, meta, IConvert::GetDefault());
            meta.GetCRC();
            stream->SetPos(0);
            Drain(*stream, size);
        }

        CMetaData qorMeta;
        CQORFileInputStream qor(source, qorMeta, verify);
        qor.VerifyChecksum(0);
        qor.PopulateMetaData();
        Drain(qor, size);
    }
    return 0;
}
