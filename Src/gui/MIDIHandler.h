// Owner of the chosen MIDI port pair and of the port adapter the engine talks through.
#pragma once

#include <memory>

namespace Oskel::MIDI
{
class CFactory;
class CStream;
struct SPortDialogOptions;
} // namespace Oskel::MIDI

namespace Oskel::Port
{
class CPortMIDI;
}

class CMIDIHandler
{
public:
    // Creates the port adapter and reopens the port pair remembered in the configuration.
    explicit CMIDIHandler(unsigned char modelID);
    ~CMIDIHandler();
    CMIDIHandler(const CMIDIHandler&) = delete;
    CMIDIHandler& operator=(const CMIDIHandler&) = delete;

    void OpenRegistry();
    // Lets the user choose a port pair; when cancelled, the remembered pair is reopened.
    void OpenDialog();
    // The same with a finder, a pair to select and a line to show (see SPortDialogOptions).
    void OpenDialog(const Oskel::MIDI::SPortDialogOptions& options);
    void OnPortSelect() { OpenDialog(); }
    // Closes the port pair (the ports have gone); OpenRegistry opens it again.
    void Close() { DropStream(); }
    // A stream exists and reports itself open.
    bool IsPortSelected() const;
    Oskel::Port::CPortMIDI& GetPort() { return *m_pPort; }

private:
    void Adopt(std::unique_ptr<Oskel::MIDI::CStream> stream);
    void DropStream();

    Oskel::MIDI::CFactory& m_factory;
    std::unique_ptr<Oskel::MIDI::CStream> m_pStream;
    std::unique_ptr<Oskel::Port::CPortMIDI> m_pPort;
};
