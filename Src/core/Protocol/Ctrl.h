// Control-protocol client: the two-step handshake (version specification, protocol list)
// that learns the instrument's build and its program-dump protocol version.
#pragma once

#include <wx/string.h>

#include <messaging/Ctrl.h>

#include "TransmitBase.h"

namespace Oskel::Port
{
class CPortMIDI;
}

namespace Protocol
{
// Told once per handshake outcome; implemented by the engine.
class ICtrl
{
public:
    enum EResult
    {
        eSuccess = 0,   // handshake complete
        eOutOfTurn = 1, // a version or protocol reply arrived while not awaited
        eNoReply = 2    // no reply within the time-out
    };

    ICtrl() = default;
    ICtrl(const ICtrl&) = delete;
    ICtrl& operator=(const ICtrl&) = delete;
    virtual ~ICtrl() = default;

    virtual void Ctrl_OnDone(EResult result, unsigned int build) = 0;
};

class CCtrl : public Tirra::Protocol::Ctrl::CCtrlBase, public CTransmitBase
{
public:
    // Registers the control protocol on the port; the destructor unregisters it.
    CCtrl(Oskel::Port::CPortMIDI& port, ICtrl& callback);
    ~CCtrl() override;

    // Sends the version-specification query; the outcome arrives through Ctrl_OnDone.
    // May be called in any state.
    void HandshakeAsync();

    unsigned int GetVersion() const { return m_nVersion; }
    unsigned int GetBuild() const { return m_nBuild; }
    // Valid after Ctrl_OnDone with eSuccess.
    bool ProgDump_IsSupported() const { return m_bProgDumpSupported; }
    int ProgDump_GetVersion() const { return m_nProgDumpVersion; }

    static wxString GetResultString(ICtrl::EResult result);

    int SendAsync(const Tirra::CBitStreamO& stream) override;

protected:
    void OnTimeout() override;

    // The two replies of the handshake; the program never answers the instrument's control
    // requests, and other replies are ignored.
    using Tirra::Protocol::Ctrl::CCtrlBase::OnReply;
    void OnReply(const Tirra::Protocol::Ctrl::CRpyProtocol& reply) override;
    void OnReply(const Tirra::Protocol::Ctrl::CRpyVersionSpec& reply) override;

private:
    enum EState
    {
        eIdle = 0,
        eAwaitVersionSpec = 1,
        eAwaitProtocol = 2
    };

    template <class TQuery> void Ask(EState awaited);
    void Send_QryVersionSpec();
    void Send_QryProtocol();
    // False for a reply out of turn, which it reports.
    bool TakeReply(EState awaited);

    ICtrl& m_callback;
    int m_nState = eIdle;
    unsigned int m_nVersion = 0xFFFFFFFF;
    unsigned int m_nBuild = 0xFFFFFFFF;
    bool m_bProgDumpSupported = false;
    int m_nProgDumpVersion = -1;
};
} // namespace Protocol
