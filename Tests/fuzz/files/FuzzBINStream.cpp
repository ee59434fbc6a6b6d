// Program files from outside: a BIN input stream over arbitrary bytes (read from memory) must
// never read outside them, and a body it accepts must survive being written to a file and read
// back.
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "Oskel/FileStream/BINFileStream.h"

using namespace Oskel::FileStream;

namespace
{

std::vector<unsigned char> ReadBody(CBINFileInputStream& in)
{
    std::vector<unsigned char> body;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CInputSource source("Kit 000.kxrk", data, size);
    const std::string copy = FuzzFiles::ScratchDir() + "/copy.kxrk";

    for (const EVerify verify : {eVerify, eNoVerify})
    {
        CMetaData meta;
        CBINFileInputStream in(source, meta, verify);
        {
            CMetaData plainMeta;
            CKelmFileInputStream plain(source, plainMeta);
            CBINFileInputStream::S_IsBIN(plain);
        }
        if (!in.IsOk())
            continue;
        const long long bodySize = in.GetSize();
        if (bodySize < 0 || bodySize > static_cast<long long>(size))
            std::abort();
        const std::vector<unsigned char> body = ReadBody(in);
        if (static_cast<long long>(body.size()) != bodySize)
            std::abort();
        in.SetPos(bodySize / 2);
        in.SetPos(bodySize);
        meta.GetCRC();
        in.VerifyCRC();
        in.VerifyTotalCRC();
        in.VerifyBinCRC();
        const unsigned crc = in.CalcBinCRC();

        // Round trip through the writer, both header versions.
        for (const auto version :
             {CBINFileOutputStream::eVersion0, CBINFileOutputStream::eVersion1})
        {
            CMetaData outMeta(meta);
            outMeta.SetCRC(0xFFFFFFFF);
            outMeta.SetLazyCRC(nullptr);
            {
                CBINFileOutputStream out(copy, outMeta, version);
                if (!out.IsOk())
                    std::abort();
                out.Write(body.data(), static_cast<unsigned long>(body.size()));
                if (!out.Close())
                    std::abort();
            }
            CMetaData backMeta;
            CBINFileInputStream back(copy, backMeta, eVerify);
            if (!back.IsOk() || ReadBody(back) != body || backMeta.GetEntry() != meta.GetEntry() ||
                backMeta.GetBank() != (meta.GetBank() & 0xFFFF) ||
                backMeta.GetVersion() != meta.GetVersion() ||
                backMeta.GetCategory() != meta.GetCategory() || backMeta.GetCRC() != crc)
                std::abort();
        }
    }
    return 0;
}
