/*
 * Defines the wxWidgets events that carry short messages, SysEx data and SysEx completions to
 * event handlers. A SysEx event owns its bytes, so the sender may reuse its buffer once the event
 * is built.
 */
#include "Oskel/MIDI/Event.h"

#include <algorithm>

namespace Oskel::MIDI
{

// Allocated at start-up in this order: wxEVT_MIDI, wxEVT_SYSEX, wxEVT_SYSEX_DONE.
wxDEFINE_EVENT(wxEVT_MIDI, CEventMsg);
wxDEFINE_EVENT(wxEVT_SYSEX, CEventSysEx);
wxDEFINE_EVENT(wxEVT_SYSEX_DONE, CEventSysExDone);

CEventMsg::CEventMsg() : wxEvent(wxID_ANY, wxEVT_MIDI) {}

CEventMsg::CEventMsg(uint8_t status, uint8_t data1, uint8_t data2)
    : wxEvent(wxID_ANY, wxEVT_MIDI), m_nStatus(status), m_nData1(data1), m_nData2(data2)
{
}

void CEventMsg::SetMsg(uint8_t status, uint8_t data1, uint8_t data2)
{
    m_nStatus = status;
    m_nData1 = data1;
    m_nData2 = data2;
}

CEventSysEx::CEventSysEx() : wxEvent(wxID_ANY, wxEVT_SYSEX) {}

CEventSysEx::CEventSysEx(const uint8_t* pData, int32_t length, bool bValid)
    : wxEvent(wxID_ANY, wxEVT_SYSEX), m_bValid(bValid)
{
    // A null pointer or a length of zero or less gives an event without data.
    if (pData != nullptr && length > 0)
    {
        m_nLength = length;
        m_pData = std::make_unique<uint8_t[]>(length);
        std::copy_n(pData, length, m_pData.get());
    }
}

// wxWidgets clones queued events, and a unique_ptr cannot be copied, so each copy gets its own
// buffer.
CEventSysEx::CEventSysEx(const CEventSysEx& other)
    : wxEvent(other), m_bValid(other.m_bValid), m_nLength(other.m_nLength)
{
    if (other.m_pData)
    {
        m_pData = std::make_unique<uint8_t[]>(m_nLength);
        std::copy_n(other.m_pData.get(), m_nLength, m_pData.get());
    }
}

// The pointer belongs to the event, is null without data and must not be used after the event is
// gone.
const uint8_t* CEventSysEx::GetSysEx(int32_t* pLength) const
{
    if (pLength != nullptr)
        *pLength = m_nLength;
    return m_pData.get();
}

CEventSysExDone::CEventSysExDone() : wxEvent(wxID_ANY, wxEVT_SYSEX_DONE) {}

// The user pointer is only carried along, never freed here.
CEventSysExDone::CEventSysExDone(int32_t transactionID, void* pUserData)
    : wxEvent(wxID_ANY, wxEVT_SYSEX_DONE), m_nTransactionID(transactionID), m_pUserData(pUserData)
{
}

} // namespace Oskel::MIDI
