/*
 * Links messages, protocols and ports. A message forwards its framing to its protocol, which
 * passes itself on to the port, where a derived class defines the frame format. Incoming frames
 * take the opposite way: the derived port checks them and calls Dispatch, which finds the handler
 * by protocol id. Slots without a handler hold a shared dummy instead of null, so dispatch and
 * broadcasts need no null checks.
 */
#include <messaging/Port.h>

namespace Tirra
{
namespace Port
{

// Its address marks an empty slot for every port, so it must not be registered as a real protocol.
CProtocolDummy gDummyProtocol;

// ---------------------------------------------------------------------------------------------
// CMsgBase

void CMsgBase::MsgProlog(CBitStreamO* stream, unsigned msgID) const
{
    m_pProtocol->MsgProlog(stream, msgID);
}

void CMsgBase::MsgEpilog(CBitStreamO* stream) const
{
    m_pProtocol->MsgEpilog(stream);
}

void CMsgBase::MsgProlog(const CBitStreamI& stream, unsigned msgID, SInfoI* info)
{
    m_pProtocol->MsgProlog(stream, msgID, info);
}

void CMsgBase::MsgEpilog(const CBitStreamI& stream)
{
    m_pProtocol->MsgEpilog(stream);
}

// ---------------------------------------------------------------------------------------------
// CProtocolBase

void CProtocolBase::OnSendDone(int /*transactionID*/) {}
void CProtocolBase::OnOpen() {}
void CProtocolBase::OnClose() {}
void CProtocolBase::OnError(const SResult& /*result*/) {}

int CProtocolBase::Send(const CBitStreamO& stream)
{
    return m_pPort->Send(this, stream);
}

int CProtocolBase::SendAsync(const CBitStreamO& stream)
{
    return m_pPort->SendAsync(this, stream);
}

int CProtocolBase::Reply(const CBitStreamO& stream)
{
    return m_pPort->Reply(this, stream);
}

int CProtocolBase::ReplyAsync(const CBitStreamO& stream)
{
    return m_pPort->ReplyAsync(this, stream);
}

void CProtocolBase::ReplyVoid()
{
    m_pPort->ReplyVoid();
}

// Passes itself along because the port takes the protocol id and version for the header from it.
void CProtocolBase::MsgProlog(CBitStreamO* stream, unsigned msgID) const
{
    m_pPort->MsgProlog(this, stream, msgID);
}

void CProtocolBase::MsgEpilog(CBitStreamO* stream) const
{
    m_pPort->MsgEpilog(this, stream);
}

void CProtocolBase::MsgProlog(const CBitStreamI& stream, unsigned msgID, SInfoI* info) const
{
    m_pPort->MsgProlog(this, stream, msgID, info);
}

void CProtocolBase::MsgEpilog(const CBitStreamI& stream) const
{
    m_pPort->MsgEpilog(this, stream);
}

std::string CProtocolBase::GetErrorString(const SResult& result) const
{
    return m_pPort->GetErrorString(result);
}

// Frames for an id without a handler end here; the port's OnReceive still returns eResultOK for
// them.
void CProtocolDummy::OnReceive(const CBitStreamI& /*stream*/, const SInfoI& /*info*/) {}

// ---------------------------------------------------------------------------------------------
// CPortBase

CPortBase::CPortBase()
{
    for (CProtocolBase*& slot : m_protocols)
        slot = &gDummyProtocol;
}

// The port keeps the bare pointer, so a protocol must be unregistered before it is destroyed. A
// second protocol with the same id replaces the first.
void CPortBase::RegisterProtocol(CProtocolBase* protocol)
{
    if (protocol == nullptr)
        return;
    const unsigned id = protocol->GetProtocolID();
    if (id < kProtocolCount)
        m_protocols[id] = protocol;
}

void CPortBase::UnregisterProtocol(CProtocolBase* protocol)
{
    if (protocol == nullptr)
        return;
    const unsigned id = protocol->GetProtocolID();
    // Clears the slot by id, whichever handler holds it at that moment.
    if (id < kProtocolCount)
        m_protocols[id] = &gDummyProtocol;
}

bool CPortBase::IsProtocolRegistered(EProtocolID id) const
{
    return id < kProtocolCount && m_protocols[id] != &gDummyProtocol;
}

// Compares addresses only and never dereferences the argument, so a pointer to a protocol that is
// already gone can be tested.
bool CPortBase::IsProtocolHandlerRegistered(const CProtocolBase* protocol) const
{
    for (const CProtocolBase* slot : m_protocols)
        if (slot == protocol)
            return true;
    return false;
}

unsigned CPortBase::GetProtocolVersion(EProtocolID id) const
{
    // For an empty slot the answer is the dummy's version; 0 is returned for an id out of range.
    return id < kProtocolCount ? m_protocols[id]->GetVersion() : 0;
}

void CPortBase::OnOpen()
{
    // Reaches the dummy too, once for each empty slot.
    for (CProtocolBase* slot : m_protocols)
        slot->OnOpen();
}

void CPortBase::OnClose()
{
    for (CProtocolBase* slot : m_protocols)
        slot->OnClose();
}

void CPortBase::OnError(const SResult& result)
{
    for (CProtocolBase* slot : m_protocols)
        slot->OnError(result);
}

std::string CPortBase::GetErrorString(const SResult& result) const
{
    switch (result.nCode)
    {
    case eResultPortFailure:
        return "Port failure";
    case eResultCRCError:
        return "Message CRC error";
    case eResultBufferSizeError:
        return "Buffer size error";
    case eResultUnknownProtocol:
        return "Unknown protocol";
    case eResultUnregisteredProtocol:
        return "Unregistered protocol";
    case eResultSendFailed:
        return "Send failed";
    case eResultUnknownMessage:
        return "Unknown message";
    default:
        // Codes not listed here are left to the derived port, which knows its own error numbers.
        return GetNativeErrorString(result);
    }
}

void CPortBase::OnSendDone(CProtocolBase* protocol, int transactionID)
{
    // The protocol may have been unregistered while its transfer was running; the lookup comes
    // first so that it is not called then.
    if (protocol != nullptr && IsProtocolHandlerRegistered(protocol))
        protocol->OnSendDone(transactionID);
}

// Indexes the table without a check, so the id must be below kProtocolCount; the MIDI and USB
// ports both verify this beforehand.
void CPortBase::Dispatch(const CBitStreamI& stream, const SInfoI& info)
{
    // Must be stored before the call, because the handler's messages fetch their info from m_info
    // through MsgProlog. Each dispatch overwrites it.
    m_info = info;
    m_protocols[info.nProtocolID]->OnReceive(stream, m_info);
}

} // namespace Port
} // namespace Tirra
