// The engine is the one connection to the instrument that a front end owns: it runs the
// handshake on an open MIDI port pair at once and, when the instrument speaks the expected
// program-dump version, creates the bank manager, on which every bank operation then runs
// (CSession). It never asks the user anything. Core layer; GUI thread only.
#pragma once

#include <memory>

#include "Product.h"
#include "Protocol/Ctrl.h"

class IProgress;
class CManager;

namespace Oskel::Port
{
class CPortMIDI;
}

class CEngine : public Protocol::ICtrl
{
public:
    // The program-dump protocol version this program speaks.
    static constexpr int s_kProgDumpVersion = 5;

    // How the handshake ended.
    enum EConnect
    {
        eHandshaking = 0, // not yet
        eConnected = 1,   // the bank manager exists
        eNoReply = 2,     // nothing answered
        eRefused = 3,     // an answer, but not one this program can work with
        eUnsupported = 4  // the instrument's program-dump protocol is missing or another version
    };

    // Shows "Handshaking..." and starts the handshake; its end is told in the status line and
    // by GetConnect, and an answer that decides it also through progress.OnConnect. port and
    // progress are borrowed and must outlive the engine.
    CEngine(Oskel::Port::CPortMIDI& port, IProgress& progress);
    // Ends a handshake or transfer in progress silently.
    ~CEngine() override;
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    void Ctrl_OnDone(Protocol::ICtrl::EResult result, unsigned int build) override;

    EConnect GetConnect() const { return m_eConnect; }
    // The instrument as the last handshake that got an answer found it.
    const Product::SModel& GetModel() const { return m_model; }
    // Cancels the running bank transfer at once, if any.
    void Abort();
    // True while a bank transfer runs; IsSending while that transfer is a Send.
    bool IsBusy() const;
    bool IsSending() const;

    // The bank manager; null until a handshake succeeded with the fitting version.
    CManager* GetManager() const { return m_pManager.get(); }
    // What the handshake learnt (software version and build, program-dump support and
    // version); valid once the handshake succeeded.
    const Protocol::CCtrl& GetCtrl() const { return *m_pCtrl; }

protected:
    Oskel::Port::CPortMIDI& m_port;
    IProgress& m_progress;
    std::unique_ptr<Protocol::CCtrl> m_pCtrl;
    std::unique_ptr<CManager> m_pManager;
    EConnect m_eConnect = eHandshaking;
    Product::SModel m_model;
};
