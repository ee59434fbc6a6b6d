// Choosing MIDI ports: the stored choice and the factory that opens streams from it or from the
// port dialog (PortDialog.h). GUI thread only.
#pragma once

#include "Oskel/MIDI/Stream.h"

#include <memory>

namespace Oskel::MIDI
{

// Configuration keys of the stored choice.
extern const char* const kRegKeyInputPath;  // "/MIDI/In/"
extern const char* const kRegKeyOutputPath; // "/MIDI/Out/"
extern const char* const kRegKeyCommonPath; // "/MIDI/Common/" (nothing is stored there)
extern const char* const kRegKeyName;       // "Name"
extern const char* const kRegKeyBufferCnt;  // "BufferCnt"
extern const char* const kRegKeyBufferSize; // "BufferSize"

// Opens streams. Stateless; one process-wide instance.
class CFactory
{
public:
    static CFactory& Get();

    CFactory(const CFactory&) = delete;
    CFactory& operator=(const CFactory&) = delete;

    // A stream for the given port names; a device that cannot be opened is left out of it.
    std::unique_ptr<CStream> Open(const CStreamSpec& spec, wxEvtHandler* pHandler, int id);
    // A stream from the stored choice. On a first start (nothing stored) its names are
    // "<no name>", which match no device: the stream is not open.
    std::unique_ptr<CStream> OpenRegistry(wxEvtHandler* pHandler, int id);
    // Lets the user choose in the modal "MIDI Interfaces" dialog; null when cancelled (nothing
    // is stored then). On OK the choice is stored once the stream has been made, even when
    // neither device could be opened. Part of the window front end: defined in oskel-gui
    // (PortDialog.cpp), so a program without it cannot call it.
    std::unique_ptr<CStream> OpenDialog(wxEvtHandler* pHandler, int id);

private:
    CFactory() = default;
};

} // namespace Oskel::MIDI
