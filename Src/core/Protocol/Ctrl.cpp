#include "Protocol/Ctrl.h"

#include <Oskel/Port/PortMIDI.h>

#include "Texts.h"

namespace Protocol
{
namespace Ctrl = Tirra::Protocol::Ctrl;

CCtrl::CCtrl(Oskel::Port::CPortMIDI& port, ICtrl& callback)
    : Ctrl::CCtrlBase(&port), CTransmitBase(port), m_callback(callback)
{
    GetPort()->RegisterProtocol(this);
}

CCtrl::~CCtrl()
{
    CancelSend();
    GetPort()->UnregisterProtocol(this);
}

void CCtrl::HandshakeAsync()
{
    Send_QryVersionSpec();
}

template <class TQuery> void CCtrl::Ask(EState awaited)
{
    TQuery query(this);
    SendAsyncTimeout(query);
    m_nState = awaited;
}

void CCtrl::Send_QryVersionSpec()
{
    Ask<Ctrl::CQryVersionSpec>(eAwaitVersionSpec);
}

void CCtrl::Send_QryProtocol()
{
    Ask<Ctrl::CQryProtocol>(eAwaitProtocol);
}

// The awaited reply ends its request, a query still pausing included. A reply out of turn is
// reported and stops only the reply timer: a query that has not left yet still goes out.
bool CCtrl::TakeReply(EState awaited)
{
    if (m_nState != awaited)
    {
        StopTimer();
        m_callback.Ctrl_OnDone(ICtrl::eOutOfTurn, 0);
        return false;
    }
    CancelSend();
    return true;
}

void CCtrl::OnReply(const Ctrl::CRpyVersionSpec& reply)
{
    if (!TakeReply(eAwaitVersionSpec))
        return;
    // Result 3: the instrument gives no version numbers.
    if (reply.GetResult() == Ctrl::eResultNoVersion)
    {
        m_nVersion = 0xFFFF;
        m_nBuild = 0xFFFF;
    }
    else
    {
        m_nVersion = reply.GetVersion();
        m_nBuild = reply.GetBuild();
    }
    Send_QryProtocol();
}

void CCtrl::OnReply(const Ctrl::CRpyProtocol& reply)
{
    if (!TakeReply(eAwaitProtocol))
        return;
    m_bProgDumpSupported = reply.IsSupported(Tirra::Port::eProtocolProgDump);
    m_nProgDumpVersion = reply.GetVersion(Tirra::Port::eProtocolProgDump);
    m_nState = eIdle;
    m_callback.Ctrl_OnDone(ICtrl::eSuccess, m_nBuild);
}

// The state is kept: a reply that arrives after the time-out still completes the handshake.
void CCtrl::OnTimeout()
{
    m_callback.Ctrl_OnDone(ICtrl::eNoReply, 0);
}

int CCtrl::SendAsync(const Tirra::CBitStreamO& stream)
{
    return Ctrl::CCtrlBase::SendAsync(stream);
}

wxString CCtrl::GetResultString(ICtrl::EResult result)
{
    switch (result)
    {
    case ICtrl::eSuccess:
        return "Success";
    case ICtrl::eNoReply:
        return Texts::NoReply();
    case ICtrl::eOutOfTurn:
        return Texts::AnsweredOutOfTurn();
    default:
        return Texts::UnknownError();
    }
}
} // namespace Protocol
