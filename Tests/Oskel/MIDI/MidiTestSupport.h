// Shared pieces of the MIDI tests over JACK: an event recorder and byte helpers.
#pragma once

#include "Oskel/MIDI/Device.h"
#include "Oskel/MIDI/Event.h"
#include "Oskel/MIDI/SysEx.h"

#include <gtest/gtest.h>

#include "JackServer.h"
#include "WxTest.h"

#include <wx/event.h>
#include <wx/thread.h>

#include <atomic>
#include <string>
#include <cstdint>
#include <vector>

namespace Kettro::Test
{

using Bytes = std::vector<uint8_t>;

// F0, length - 2 payload bytes counting up modulo 0x80, F7.
inline Bytes MakeSysEx(size_t length, uint8_t seed = 0)
{
    Bytes b(length);
    for (size_t i = 0; i < length; ++i)
        b[i] = static_cast<uint8_t>((i + seed) & 0x7F);
    b.front() = 0xF0;
    b.back() = 0xF7;
    return b;
}

// The bytes of MakeSysEx(length) as a message to send.
inline Oskel::MIDI::CSysEx MakeMessage(size_t length)
{
    const Bytes b = MakeSysEx(length);
    return Oskel::MIDI::CSysEx(b.data(), static_cast<unsigned>(b.size()));
}

// Ends the MIDI service session (its JACK clients) while the server still runs. Register it
// after the CJackEnvironment, so that it is torn down before the server stops.
class CMidiSessionEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        while (Oskel::MIDI::ClientDispose() > 0)
        {
        }
    }
};

// Registers the environments of a test program on the MIDI service, in the order they must
// start: a private JACK server, the toolkit of that kind, then the MIDI service session (which
// thus ends before the server stops).
//   const bool g_env = UseMidiService("kettro-midi", CWxEnvironment::eConsole);
inline bool UseMidiService(const std::string& jackPrefix, CWxEnvironment::EKind toolkit)
{
    ::testing::AddGlobalTestEnvironment(new CJackEnvironment(jackPrefix));
    ::testing::AddGlobalTestEnvironment(new CWxEnvironment(toolkit));
    ::testing::AddGlobalTestEnvironment(new CMidiSessionEnvironment);
    return true;
}

// Records the MIDI events a stream queues, as they are handled.
class CEventRecorder : public wxEvtHandler
{
public:
    struct SDone
    {
        int32_t id;
        void* pUserData;
        int eventId;
    };

    CEventRecorder()
    {
        Bind(Oskel::MIDI::wxEVT_SYSEX, &CEventRecorder::OnSysEx, this);
        Bind(Oskel::MIDI::wxEVT_SYSEX_DONE, &CEventRecorder::OnDone, this);
        Bind(Oskel::MIDI::wxEVT_MIDI, &CEventRecorder::OnMsg, this);
    }

    std::vector<Bytes> sysEx;
    std::vector<int> sysExEventIds;
    std::vector<SDone> done;
    std::vector<Bytes> msgs;
    bool bOffGuiThread = false; // an event was handled outside the GUI thread

private:
    void OnSysEx(Oskel::MIDI::CEventSysEx& e)
    {
        Check();
        int32_t n = 0;
        const uint8_t* p = e.GetSysEx(&n);
        sysEx.emplace_back(p, p + n);
        sysExEventIds.push_back(e.GetId());
    }
    void OnDone(Oskel::MIDI::CEventSysExDone& e)
    {
        Check();
        done.push_back({e.GetTransactionID(), e.GetUserData(), e.GetId()});
    }
    void OnMsg(Oskel::MIDI::CEventMsg& e)
    {
        Check();
        msgs.push_back({e.GetStatus(), e.GetData1(), e.GetData2()});
    }
    void Check()
    {
        if (!wxThread::IsMain())
            bOffGuiThread = true;
    }
};

} // namespace Kettro::Test
