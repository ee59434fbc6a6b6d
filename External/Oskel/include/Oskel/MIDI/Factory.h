// Choosing MIDI ports: the stored choice and the factory that opens streams from it or from the
// port dialog (PortDialog.h). GUI thread only.
#pragma once

#include "Oskel/MIDI/Stream.h"

#include <functional>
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

// Finds the instrument among the ports for the port dialog's "Find Drum" button; the program
// above this layer supplies it. GUI thread only.
class IPortFinder
{
public:
    // in, out: the pair found (both empty when none); note: one line for the user about it.
    using DoneFn =
        std::function<void(const wxString& in, const wxString& out, const wxString& note)>;

    IPortFinder() = default;
    IPortFinder(const IPortFinder&) = delete;
    IPortFinder& operator=(const IPortFinder&) = delete;
    virtual ~IPortFinder() = default;

    // Starts a search; done is called once, later, from the event loop. A search already
    // running is dropped without its call.
    virtual void Find(DoneFn done) = 0;
    // Drops a running search without its call.
    virtual void Cancel() = 0;
};

// What the port dialog starts with besides the stored choice.
struct SPortDialogOptions
{
    IPortFinder* pFinder = nullptr; // not owned; null: no "Find Drum" button
    // A pair to select instead of the stored one (both set), and a line to show.
    wxString strIn;
    wxString strOut;
    wxString strNote;
};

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
    std::unique_ptr<CStream> OpenDialog(wxEvtHandler* pHandler, int id,
                                        const SPortDialogOptions& options = {});

private:
    CFactory() = default;
};

} // namespace Oskel::MIDI
