// The display-name rule: names must be found again after re-plugging a device.
#include "MIDI/Service.h"

#include <gtest/gtest.h>

using Oskel::MIDI::Service::MakeDisplayName;
using Oskel::MIDI::Service::NumberDuplicates;

TEST(MIDIDisplayName, VolatileNumbersAreLeftOut)
{
    // port holds the raw bytes as the MIDI system reports them, which need not be valid UTF-8;
    // display is the expected result in UTF-8.
    struct SCase
    {
        const char* name;
        RtMidi::Api api;
        std::string port;
        const char* display;
    };
    // The first two rows differ only in "24:0" and "28:0" and must give the same name, so a name
    // stored before re-plugging still matches. The rows whose numbers stay guard against cutting
    // too much: in "Port-0 14:0" only the last pair goes.
    const SCase cases[] = {
        {"ALSA client:port numbers", RtMidi::LINUX_ALSA, "Kettro:Kettro MIDI 1 24:0",
         "Kettro:Kettro MIDI 1"},
        {"ALSA numbers after re-plugging", RtMidi::LINUX_ALSA, "Kettro:Kettro MIDI 1 28:0",
         "Kettro:Kettro MIDI 1"},
        {"ALSA digits that are part of the name stay", RtMidi::LINUX_ALSA,
         "Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
        {"ALSA name without numbers", RtMidi::LINUX_ALSA, "Odd:Port", "Odd:Port"},
        {"JACK port name as it stands", RtMidi::UNIX_JACK, "kettro-peer:out", "kettro-peer:out"},
        {"JACK numbered system port stays", RtMidi::UNIX_JACK, "system:midi_capture_1",
         "system:midi_capture_1"},
        {"a2j bridge: ALSA client number left out", RtMidi::UNIX_JACK,
         "a2j:Kettro [24] (capture): Kettro MIDI 1", "a2j:Kettro (capture): Kettro MIDI 1"},
        {"brackets outside a2j stay", RtMidi::UNIX_JACK, "synth:[24] (capture): x",
         "synth:[24] (capture): x"},
        {"UTF-8 name", RtMidi::UNIX_JACK, "Trommel\xC3\xBC:out", "Trommel\u00FC:out"},
        {"Latin-1 name", RtMidi::UNIX_JACK, "Trommel\xFC:out", "Trommel\u00FC:out"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeDisplayName(c.api, c.port), wxString::FromUTF8(c.display));
    }
}

// Works in place: of the three "A" entries the first keeps its name and the later ones become "A
// (2)" and "A (3)", while names that occur once are untouched.
TEST(MIDIDisplayName, RepeatedNamesAreNumberedInOrder)
{
    std::vector<wxString> names = {"A", "B", "A", "A", "C"};
    NumberDuplicates(names);
    EXPECT_EQ(names, (std::vector<wxString>{"A", "B", "A (2)", "A (3)", "C"}));
}
