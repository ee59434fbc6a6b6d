// Program files from outside: a BIN input stream over arbitrary bytes (read from memory) must
// never read outside them, and a body it accepts must survive being written and read back
// (through memory: the writer gives a buffer the bytes it gives a file).
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "Oskel/FileStream/BINFileStream.h"

using namespace Oskel::FileStream;

namespace
{

std::vector<unsigned char> ReadBody(CBINFileInputStream& in, long long expectedSize)
{
    std::vector<unsigned char> body;
    if (expectedSize > 0)
        body.reserve(static_cast<size_t>(expectedSize));
    unsigned char chunk[97];
    for (;;)
    {
        in.Read(chunk, sizeof(chunk));
        if (in.LastRead() == 0)
            break;
        body.insert(body.end(), chunk, chunk + in.LastRead());
    }
    return body;
}

// The fields that the header carries and the writer takes from the metadata.
bool SameHeaderFields(const CMetaData& a, const CMetaData& b)
{
    return a.GetBank() == b.GetBank() && a.GetEntry() == b.GetEntry() &&
           a.GetVersion() == b.GetVersion() && a.GetCategory() == b.GetCategory() &&
           a.GetFileType() == b.GetFileType() && a.GetSize() == b.GetSize();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzFiles::Toolkit();
    // Converted once: names are not what is fuzzed.
    static const wxString s_inName("Kit 000.kxrk");
    static const wxString s_copyName("copy.kxrk");

    const CInputSource source(s_inName, data, size);
    {
        CMetaData plainMeta;
        CKelmFileInputStream plain(source, plainMeta);
        CBINFileInputStream::S_IsBIN(plain);
    }

    // What the verifying stream accepted; the lenient one must accept the same.
    bool verifiedOk = false;
    std::vector<unsigned char> verifiedBody;
    CMetaData verifiedMeta;
    std::vector<unsigned char> copy;

    for (const EVerify verify : {eVerify, eNoVerify})
    {
        CMetaData meta;
        CBINFileInputStream in(source, meta, verify);
        if (!in.IsOk())
        {
            if (verifiedOk)
                std::abort();
            continue;
        }
        const long long bodySize = in.GetSize();
        if (bodySize < 0 || bodySize > static_cast<long long>(size))
            std::abort();
        const std::vector<unsigned char> body = ReadBody(in, bodySize);
        if (static_cast<long long>(body.size()) != bodySize)
            std::abort();
        in.SetPos(bodySize / 2);
        in.SetPos(bodySize);
        meta.GetCRC();
        in.VerifyCRC();
        in.VerifyTotalCRC();
        in.VerifyBinCRC();
        const unsigned crc = in.CalcBinCRC();

        if (verifiedOk)
        {
            // Verification changes nothing that is read: the writer would get the same body
            // and metadata as in the round trip already done.
            if (body != verifiedBody || !SameHeaderFields(meta, verifiedMeta))
                std::abort();
            continue;
        }
        if (verify == eVerify)
        {
            verifiedOk = true;
            verifiedBody = body;
            verifiedMeta = meta;
            verifiedMeta.SetLazyCRC(nullptr);
        }

        // Round trip through the writer, both header versions.
        for (const auto version :
             {CBINFileOutputStream::eVersion0, CBINFileOutputStream::eVersion1})
        {
            CMetaData outMeta(meta);
            outMeta.SetCRC(0xFFFFFFFF);
            outMeta.SetLazyCRC(nullptr);
            {
                CBINFileOutputStream out(COutputSink(s_copyName, copy), outMeta, version);
                if (!out.IsOk())
                    std::abort();
                out.Write(body.data(), static_cast<unsigned long>(body.size()));
                if (!out.Close())
                    std::abort();
            }
            CMetaData backMeta;
            CBINFileInputStream back(CInputSource(s_copyName, copy.data(), copy.size()), backMeta,
                                     eVerify);
            if (!back.IsOk() || ReadBody(back, bodySize) != body ||
                backMeta.GetEntry() != meta.GetEntry() ||
                backMeta.GetBank() != (meta.GetBank() & 0xFFFF) ||
                backMeta.GetVersion() != meta.GetVersion() ||
                backMeta.GetCategory() != meta.GetCategory() || backMeta.GetCRC() != crc)
                std::abort();
        }
    }
    return 0;
}
