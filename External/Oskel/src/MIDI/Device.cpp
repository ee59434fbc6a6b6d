/*
 * Implements the MIDI input and output devices on top of the Service layer. Opening a device takes
 * a reference on one shared session, locates the endpoint and creates its port; closing destroys
 * the port and then gives the reference back. Received packets go from the port through OnMIDI to
 * the parser, which was built with the caller's sink. Outgoing messages go to the port, and a long
 * message returns to its owner through OnSysEx.
 */
#include "Oskel/MIDI/Device.h"

#include "Service.h"

#include <chrono>
#include <thread>

namespace Oskel::MIDI
{

namespace
{

// The shared client. The handle only tells whether the session has been created.
uint32_t s_client = 0;
// Includes one reference of the layer itself: the first acquisition makes it 2, a second 3.
// Closing both devices leaves 1, so the session survives until ClientDispose drops the last one.
int32_t s_clientRefCnt = 0;

constexpr uint32_t kSessionHandle = 1;

// The acquisition steps shared by ClientCreate and the device constructors.
int32_t AcquireClient(uint32_t& client)
{
    if (s_clientRefCnt > 0)
    {
        client = s_client;
        ++s_clientRefCnt;
        return eStatusOK;
    }
    s_clientRefCnt = 1; // the layer's own reference
    const int32_t status = Service::Connect();
    if (status != eStatusOK)
    {
        // Back to zero, so that the next acquisition tries to connect again.
        s_clientRefCnt = 0;
        return status;
    }
    s_client = kSessionHandle;
    client = s_client;
    ++s_clientRefCnt;
    return eStatusOK;
}

// Listing devices reaches the service without taking a reference, so the session is ended
// whenever no reference is left.
int32_t ReleaseClient()
{
    --s_clientRefCnt;
    if (s_clientRefCnt <= 0)
    {

        Service::Disconnect();
        s_client = 0;
    }
    // A release without a matching acquisition gives -1; the reported count never goes below zero.
    if (s_clientRefCnt < 0)
        s_clientRefCnt = 0;
    return s_clientRefCnt;
}

// False for a null target, an index past the end or an empty name; the target is then left
// untouched.
bool ReadName(Service::EDir dir, unsigned index, CMIDICapsBase* pCaps)
{
    if (pCaps == nullptr)
        return false;
    const std::vector<wxString> names = Service::ListNames(dir);
    if (index >= names.size() || names[index].empty())
        return false;
    pCaps->SetName(names[index]);
    return true;
}

// Length in bytes including the status, or 0 for what cannot be a short message: a data byte or
// the start of a SysEx. 0x90 gives 3, 0xC5 gives 2, 0xE0 gives 3 and 0xF8 gives 1.
unsigned ShortMessageLength(uint8_t status)
{
    if (status < 0x80 || status == 0xF0)
        return 0;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 3;
    if (status < 0xE0)
        return 2;
    switch (status)
    {
    case 0xF1: // MIDI time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position pointer
        return 3;
    default: // tune request, end of exclusive, real-time messages
        return 1;
    }
}

} // namespace

int32_t ClientCreate(uint32_t* pClient)
{
    uint32_t client = 0;
    const int32_t status = AcquireClient(client);
    // The reference is taken even when the caller passes null for the handle, and still needs its
    // ClientDispose.
    if (status == eStatusOK && pClient != nullptr)
        *pClient = client;
    return status;
}

int32_t ClientDispose()
{
    return ReleaseClient();
}

int32_t GetClientRefCnt()
{
    return s_clientRefCnt;
}

void SetClientName(const wxString& name)
{
    Service::SetClientName(name);
}

bool WatchPorts(std::function<void()> changed)
{
    return Service::WatchPorts(std::move(changed));
}

#if KETTRO_WITH_JACK
// While the group exists, an input and an output opened under it can share one JACK client: the
// first port creates it, and the second gets it if its direction is still free.
CDeviceGroup::CDeviceGroup() : m_pGroup(std::make_unique<Service::CJackGroup>()) {}
#else
CDeviceGroup::CDeviceGroup() = default; // only JACK's ports share a connection
#endif

CDeviceGroup::~CDeviceGroup() = default;

// ---------------------------------------------------------------------------------------------

void CMIDIHeader::WaitUntilDone() const
{
    while (!IsDone())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// A negative size becomes 0 before the allocation, where it would otherwise convert to a huge
// unsigned length.
CMIDIBuffer::CMIDIBuffer(int size)
    : m_pBuffer(std::make_unique<uint8_t[]>(size > 0 ? size : 0)), m_nSize(size > 0 ? size : 0)
{
}

CMIDIBuffer::~CMIDIBuffer()
{
    m_pBuffer.reset();
    // Only the pointer is cleared; what it refers to is not freed here.
    m_pUserData = nullptr;
}

// ---------------------------------------------------------------------------------------------

unsigned CMIDIIn::GetNumDevs()
{
    return Service::Count(Service::EDir::eSource);
}

std::vector<wxString> CMIDIIn::GetNames()
{
    return Service::ListNames(Service::EDir::eSource);
}

bool CMIDIIn::GetDevCaps(unsigned index, CMIDICapsBase* pCaps)
{
    return ReadName(Service::EDir::eSource, index, pCaps);
}

// Keeps the index only: with no port and no session reference, Suspend and Resume return false and
// Close releases nothing.
CMIDIIn::CMIDIIn(unsigned index) : m_hSource(index) {}

CMIDIIn::CMIDIIn(unsigned index, IMIDIIn& sink)
    : m_hSource(index), m_pParser(std::make_unique<CParser>(&sink))
{
    const int32_t status = AcquireClient(m_hClient);
    if (status != eStatusOK)
        throw XMMBase<CMIDIIn>(status);
    Service::SEndpoint endpoint;
    if (!Service::Locate(Service::EDir::eSource, index, endpoint))
    {
        // The destructor does not run when a constructor throws, so each failure after
        // AcquireClient must return the reference by hand.
        ReleaseClient();
        throw XMMBase<CMIDIIn>(eStatusNoEndpoint);
    }
    m_bCycleDriven = endpoint.api == RtMidi::UNIX_JACK;
    try
    {
        m_pPort = std::make_unique<Service::CInPort>(endpoint, m_pParser.get());
    }
    catch (const XMMBase<CMIDIIn>&)
    {
        ReleaseClient();
        throw;
    }
}

CMIDIIn::~CMIDIIn()
{
    Close();
    m_pParser.reset(); // only now: the port that fed it is gone
}

int32_t CMIDIIn::Close()
{
    // The port stands for the held reference, so a repeated Close, or the destructor after Close,
    // does not release twice.
    if (!m_pPort)
        return s_clientRefCnt;
    // The port must go first, because the release may end the session.
    m_pPort.reset();
    return ReleaseClient();
}

int32_t CMIDIIn::Reset()
{
    return 0;
}

bool CMIDIIn::Suspend()
{
    return m_pPort && m_pPort->Suspend();
}

bool CMIDIIn::Resume()
{
    return m_pPort && m_pPort->Resume();
}

// The context is the parser given to the port at construction. The JACK input calls this on its
// reader thread and reuses the packet's buffer for the next event, so the data must be consumed
// before returning.
void CMIDIIn::OnMIDI(const SPacketList& list, void* pPortContext, void*)
{
    auto* pParser = static_cast<CParser*>(pPortContext);
    if (pParser == nullptr)
        return;
    for (uint32_t i = 0; i < list.numPackets; ++i)
        pParser->HandlePacket(list.packets[i]);
}

// ---------------------------------------------------------------------------------------------

unsigned CMIDIOut::GetNumDevs()
{
    return Service::Count(Service::EDir::eDestination);
}

std::vector<wxString> CMIDIOut::GetNames()
{
    return Service::ListNames(Service::EDir::eDestination);
}

bool CMIDIOut::GetDevCaps(unsigned index, CMIDICapsBase* pCaps)
{
    return ReadName(Service::EDir::eDestination, index, pCaps);
}

// Takes the same steps as the input, with the same duty to return the reference on failure, but
// throws the output's own exception type.
CMIDIOut::CMIDIOut(unsigned index, IMIDIOut& owner) : m_pOwner(&owner), m_hDestination(index)
{
    const int32_t status = AcquireClient(m_hClient);
    if (status != eStatusOK)
        throw XMMBase<CMIDIOut>(status);
    Service::SEndpoint endpoint;
    if (!Service::Locate(Service::EDir::eDestination, index, endpoint))
    {
        ReleaseClient();
        throw XMMBase<CMIDIOut>(eStatusNoEndpoint);
    }
    m_bCycleDriven = endpoint.api == RtMidi::UNIX_JACK;
    try
    {
        m_pPort = std::make_unique<Service::COutPort>(endpoint);
    }
    catch (const XMMBase<CMIDIOut>&)
    {
        ReleaseClient();
        throw;
    }
}

CMIDIOut::~CMIDIOut()
{
    Close();
}

void CMIDIOut::ShortMsg(uint8_t status, uint8_t data1, uint8_t data2)
{
    const unsigned length = ShortMessageLength(status);
    if (length == 0 || !m_pPort)
        return;
    const uint8_t bytes[3] = {status, data1, data2};
    // Sends only the bytes the status calls for: 0xC0 with data 5 and 0 goes out as two bytes.
    m_pPort->SendShort(bytes, length);
}

// The request is passed on by pointer, so it must stay alive until the owner's OnDone receives it.
void CMIDIOut::LongMsg(CMIDIHeader* pRequest)
{
    if (pRequest == nullptr)
        return;
    pRequest->m_hDestination = m_hDestination;
    // Cleared before queueing, since a reused request would still count as done from its last
    // trip.
    pRequest->m_bComplete.store(false, std::memory_order_relaxed);
    pRequest->m_pfnCompletion = &CMIDIOut::OnSysEx;
    pRequest->m_pCompletionRefCon = static_cast<void*>(m_pOwner);
    if (m_pPort)
    {
        m_pPort->Queue(pRequest);
    }
    else
    {
        // Closed: nothing can be sent, but the owner still gets its request back.
        pRequest->m_bComplete.store(true, std::memory_order_release);
        // Runs on the caller's thread, so OnDone can be called before LongMsg returns. The flag is
        // set first because OnSysEx ignores unfinished requests.
        OnSysEx(pRequest);
    }
}

void CMIDIOut::OnSysEx(CMIDIHeader* pRequest)
{
    if (pRequest == nullptr || !pRequest->IsDone())
        return;
    static_cast<IMIDIOut*>(pRequest->m_pCompletionRefCon)->OnDone(pRequest);
}

int32_t CMIDIOut::Reset()
{
    return 0;
}

bool CMIDIOut::Suspend()
{
    return m_pPort && m_pPort->Suspend();
}

bool CMIDIOut::Resume()
{
    return m_pPort && m_pPort->Resume();
}

int32_t CMIDIOut::Close()
{
    if (!m_pPort)
        return s_clientRefCnt;
    m_pPort.reset();
    return ReleaseClient();
}

} // namespace Oskel::MIDI
