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

// What the verifying stream read from an input it opened.
struct SVerified
{
    bool opened = false;
    std::vector<unsigned char> body;
    CMetaData meta;
};

// Writes body with the metadata of the stream that read it, with both header versions, into
// memory, and reads it back: the same body, header fields and body CRC.
void RoundTrip(const std::vector<unsigned char>& body, const CMetaData& meta, unsigned crc)
{
    static const wxString s_copyName("copy.kxrk");
    std::vector<unsigned char> copy;
    copy.reserve(body.size() + CBINHeader::s_kSizeV1 + 2);
    for (const auto version : {CBINFileOutputStream::eVersion0, CBINFileOutputStream::eVersion1})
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
        if (!back.IsOk() || ReadBody(back, static_cast<long long>(body.size())) != body ||
            backMeta.GetEntry() != meta.GetEntry() ||
            backMeta.GetBank() != (meta.GetBank() & 0xFFFF) ||
            backMeta.GetVersion() != meta.GetVersion() ||
            backMeta.GetCategory() != meta.GetCategory() || backMeta.GetCRC() != crc)
            std::abort();
    }
}

// A stream that opened the input: reads stay inside it, the CRC checks run, and the body
// survives the writer (done once: verification changes nothing the writer is given).
void CheckOpened(CBINFileInputStream& in, CMetaData& meta, EVerify verify, std::size_t size,
                 SVerified& verified)
{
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

    if (verified.opened)
    {
        if (body != verified.body || !SameHeaderFields(meta, verified.meta))
            std::abort();
        return;
    }
    if (verify == eVerify)
    {
        verified.opened = true;
        verified.body = body;
        verified.meta = meta;
        verified.meta.SetLazyCRC(nullptr);
    }
    RoundTrip(body, meta, crc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzFiles::Toolkit();
    static const wxString s_inName("Kit 000.kxrk"); // converted once: names are not fuzzed
    const CInputSource source(s_inName, data, size);

    SVerified verified;
    for (const EVerify verify : {eVerify, eNoVerify})
    {
        CMetaData meta;
        CBINFileInputStream in(source, meta, verify);
        const bool opened = in.IsOk();
        if (opened)
            CheckOpened(in, meta, verify, size, verified);
        else if (verified.opened) // what opens with verification opens without it
            std::abort();
        // The stream factory's probe, over the same bytes (it reads the header only, from the
        // start): every stream that opened them found a BIN file.
        if (!CBINFileInputStream::S_IsBIN(in) && opened)
            std::abort();
    }
    return 0;
}
