// Throughput of the messaging library's hot paths: CRCs over 1 MiB (against zlib's crc32 on the
// same buffer), 7-bit packing and unpacking of a 288-byte block, and a full program data frame
// written and received through a SysEx port.
#include "TestPorts.h"

#include <messaging/CRC.h>
#include <messaging/MIDIStream.h>
#include <messaging/ProgDump.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

namespace
{

namespace PD = Tirra::Protocol::ProgDump;

const std::vector<unsigned char>& MiB()
{
    static const std::vector<unsigned char> buffer = []
    {
        std::vector<unsigned char> b(1 << 20);
        unsigned x = 12345;
        for (auto& c : b)
        {
            x = x * 1103515245 + 12345;
            c = static_cast<unsigned char>(x >> 16);
        }
        return b;
    }();
    return buffer;
}

void BM_CRC16_1MiB(benchmark::State& state)
{
    const auto& buffer = MiB();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Tirra::CRC::CCRC16(buffer.data(), static_cast<unsigned>(buffer.size())).Get());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.size());
}
BENCHMARK(BM_CRC16_1MiB);

void BM_CRC32_1MiB(benchmark::State& state)
{
    const auto& buffer = MiB();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Tirra::CRC::CCRC32(buffer.data(), static_cast<unsigned>(buffer.size())).Get());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.size());
}
BENCHMARK(BM_CRC32_1MiB);

void BM_ZlibCRC32_1MiB(benchmark::State& state)
{
    const auto& buffer = MiB();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, buffer.data(), static_cast<uInt>(buffer.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.size());
}
BENCHMARK(BM_ZlibCRC32_1MiB);

// The block packing of a data message: one 7-bit bit string, padded to a whole byte.
void BM_Pack288(benchmark::State& state)
{
    const std::vector<unsigned char> block(MiB().begin(), MiB().begin() + 288);
    unsigned char packed[330];
    for (auto _ : state)
    {
        Tirra::CMIDIStreamO out(packed, sizeof packed);
        out.Wr_Buffer(block.data(), 288);
        while (out.GetBitPos() % 7 != 0)
            out.Wr_Bit(false);
        benchmark::DoNotOptimize(packed);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 288);
}
BENCHMARK(BM_Pack288);

void BM_Unpack288(benchmark::State& state)
{
    unsigned char packed[330];
    for (unsigned i = 0; i < sizeof packed; ++i)
        packed[i] = MiB()[i] & 0x7F;
    unsigned char block[288];
    for (auto _ : state)
    {
        Tirra::CMIDIStreamI in(packed, sizeof packed);
        in.Rd_Buffer(block, 288);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 288);
}
BENCHMARK(BM_Unpack288);

// Receives kit data messages and only notes their length, so the frame path is what is timed.
class CCountingProgDump : public PD::CProgDumpBase
{
public:
    explicit CCountingProgDump(Tirra::Port::CPortBase& port) : CProgDumpBase(&port, 300, 11, 5)
    {
        port.RegisterProtocol(this);
    }
    ~CCountingProgDump() override { m_pPort->UnregisterProtocol(this); }

    unsigned received = 0;

    using PD::CProgDumpBase::OnData;
    void OnData(const PD::CDtaPerf_File& m) override { received += m.GetLength(); }
};

// A 288-byte kit written into the 342-byte send buffer as a SysEx data frame, then received
// through the port: frame checks, CRC, dispatch and decoding into the conversion buffer.
void BM_DataFrameWriteRead288(benchmark::State& state)
{
    TestPorts::CMIDIPort port(0x1A);
    CCountingProgDump dump(port);
    const std::vector<unsigned char> block(MiB().begin(), MiB().begin() + 288);
    unsigned char sendBuffer[342];
    for (auto _ : state)
    {
        PD::CDtaPerf_File msg(&dump, 11);
        msg.SetH1(0x42);
        msg.SetH2(5);
        msg.SetH4(3);
        msg.SetData(block.data(), 288);
        Tirra::CBitStreamO out(sendBuffer, sizeof sendBuffer * 8);
        const unsigned length = msg.Write(&out);
        Tirra::CBitStreamI in(sendBuffer, length * 8);
        port.OnReceive(in);
    }
    if (dump.received != 288 * state.iterations())
        state.SkipWithError("a frame did not arrive whole");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 288);
}
BENCHMARK(BM_DataFrameWriteRead288);

} // namespace

BENCHMARK_MAIN();
