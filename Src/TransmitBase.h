// Sending side of both protocol clients: one send buffer, a 100 ms pause before each request
// and a 5000 ms reply timer started as the frame is handed to the port.
#pragma once

#include <memory>

#include <Oskel/Port/TimeoutHandler.h>

namespace Tirra
{
class CBitStreamO;
namespace Port
{
class CMsgBase;
}
} // namespace Tirra

class CTransmitBase : public Oskel::Port::CTimeoutHandler
{
public:
    static constexpr unsigned int s_kBufferSize = 342;
    static constexpr unsigned int s_kPauseMs = 100;
    static constexpr unsigned int s_kReplyTimeoutMs = 5000;

    CTransmitBase();
    ~CTransmitBase() override;

    // Pause, write msg into the send buffer, start the reply timer, send asynchronously.
    // Returns what SendAsync returns (a transaction id, or -1 when nothing was sent).
    int SendAsyncTimeout(const Tirra::Port::CMsgBase& msg);
    // Pause, write, synchronous Send; no timer.
    int SendSync(const Tirra::Port::CMsgBase& msg);

    virtual int SendAsync(const Tirra::CBitStreamO& stream) = 0;
    virtual int Send(const Tirra::CBitStreamO& stream);

protected:
    // A fresh output stream over the whole send buffer, cursor at 0; replaces the previous one.
    Tirra::CBitStreamO* GetStream();

private:
    Tirra::CBitStreamO* Prepare(const Tirra::Port::CMsgBase& msg);

    std::unique_ptr<Tirra::CBitStreamO> m_pStream;
    unsigned int m_nBufferSize = s_kBufferSize;
    std::unique_ptr<unsigned char[]> m_pBuffer;
};
