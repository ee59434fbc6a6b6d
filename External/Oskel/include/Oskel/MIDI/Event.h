// Events by which a MIDI stream hands what the service delivers to the GUI thread.
// They derive from wxEvent, not wxCommandEvent: they never travel up a window hierarchy.
#pragma once

#include <wx/event.h>

#include <cstdint>
#include <memory>

namespace Oskel::MIDI
{

class CEventMsg;
class CEventSysEx;
class CEventSysExDone;

wxDECLARE_EVENT(wxEVT_MIDI, CEventMsg);
wxDECLARE_EVENT(wxEVT_SYSEX, CEventSysEx);
wxDECLARE_EVENT(wxEVT_SYSEX_DONE, CEventSysExDone);

// A short message.
class CEventMsg : public wxEvent
{
public:
    CEventMsg();
    CEventMsg(uint8_t status, uint8_t data1, uint8_t data2);
    CEventMsg(const CEventMsg& other) = default;

    void SetMsg(uint8_t status, uint8_t data1, uint8_t data2);
    uint8_t GetStatus() const { return m_nStatus; }
    uint8_t GetData1() const { return m_nData1; }
    uint8_t GetData2() const { return m_nData2; }

    wxEvent* Clone() const override { return new CEventMsg(*this); }

private:
    uint8_t m_nStatus = 0;
    uint8_t m_nData1 = 0;
    uint8_t m_nData2 = 0;
};

// A complete SysEx message; the event owns a copy of the bytes.
class CEventSysEx : public wxEvent
{
public:
    CEventSysEx();
    CEventSysEx(const uint8_t* pData, int32_t length, bool bValid);
    CEventSysEx(const CEventSysEx& other);

    bool IsValid() const { return m_bValid; }
    int32_t GetLength() const { return m_nLength; }
    const uint8_t* GetSysEx(int32_t* pLength = nullptr) const;

    wxEvent* Clone() const override { return new CEventSysEx(*this); }

private:
    bool m_bValid = false;
    int32_t m_nLength = 0;
    std::unique_ptr<uint8_t[]> m_pData;
};

// The completion of an asynchronous SysEx send.
class CEventSysExDone : public wxEvent
{
public:
    CEventSysExDone();
    CEventSysExDone(int32_t transactionID, void* pUserData);
    CEventSysExDone(const CEventSysExDone& other) = default;

    int32_t GetTransactionID() const { return m_nTransactionID; }
    void* GetUserData() const { return m_pUserData; }

    wxEvent* Clone() const override { return new CEventSysExDone(*this); }

private:
    int32_t m_nTransactionID = -1;
    void* m_pUserData = nullptr; // not owned
};

using CEventMsgFunction = void (wxEvtHandler::*)(CEventMsg&);
using CEventSysExFunction = void (wxEvtHandler::*)(CEventSysEx&);
using CEventSysExDoneFunction = void (wxEvtHandler::*)(CEventSysExDone&);

} // namespace Oskel::MIDI

#define CEventMsgHandler(func) wxEVENT_HANDLER_CAST(::Oskel::MIDI::CEventMsgFunction, func)
#define CEventSysExHandler(func) wxEVENT_HANDLER_CAST(::Oskel::MIDI::CEventSysExFunction, func)
#define CEventSysExDoneHandler(func)                                                               \
    wxEVENT_HANDLER_CAST(::Oskel::MIDI::CEventSysExDoneFunction, func)

// Event table entries, for events of any id.
#define EVT_MIDI(func) wx__DECLARE_EVT0(::Oskel::MIDI::wxEVT_MIDI, CEventMsgHandler(func))
#define EVT_SYSEX(func) wx__DECLARE_EVT0(::Oskel::MIDI::wxEVT_SYSEX, CEventSysExHandler(func))
#define EVT_SYSEX_DONE(func)                                                                       \
    wx__DECLARE_EVT0(::Oskel::MIDI::wxEVT_SYSEX_DONE, CEventSysExDoneHandler(func))
