#include "MIDIHandler.h"

#include <wx/defs.h>

#include <Oskel/MIDI/Factory.h>
#include <Oskel/MIDI/Stream.h>
#include <Oskel/Port/PortMIDI.h>

CMIDIHandler::CMIDIHandler(unsigned char modelID)
    : m_factory(Oskel::MIDI::CFactory::Get()),
      m_pPort(std::make_unique<Oskel::Port::CPortMIDI>(modelID))
{
    // The window stays open for hours beside the musician's audio: between requests its ports
    // leave a service that would wake them in every cycle.
    m_pPort->SetReleaseWhenIdle(true);
    OpenRegistry();
}

CMIDIHandler::~CMIDIHandler()
{
    DropStream();
    m_pPort.reset();
}

void CMIDIHandler::DropStream()
{
    // The adapter keeps a plain pointer to the stream; it must never outlive the stream.
    m_pPort->ClearOutStream();
    m_pStream.reset();
}

void CMIDIHandler::Adopt(std::unique_ptr<Oskel::MIDI::CStream> stream)
{
    m_pStream = std::move(stream);
    if (m_pStream)
        m_pPort->SetOutStream(*m_pStream);
}

void CMIDIHandler::OpenRegistry()
{
    DropStream();
    Adopt(m_factory.OpenRegistry(m_pPort.get(), wxID_ANY));
}

void CMIDIHandler::OpenDialog()
{
    OpenDialog(Oskel::MIDI::SPortDialogOptions());
}

void CMIDIHandler::OpenDialog(const Oskel::MIDI::SPortDialogOptions& options)
{
    DropStream();
    std::unique_ptr<Oskel::MIDI::CStream> stream =
        m_factory.OpenDialog(m_pPort.get(), wxID_ANY, options);
    if (stream)
        Adopt(std::move(stream));
    else
        OpenRegistry();
}

bool CMIDIHandler::IsPortSelected() const
{
    return m_pStream && m_pStream->IsOpen();
}
