# Benchmark of the MIDI transport: round trip of a 300-byte SysEx through a private JACK server
# to an echoing peer, through CPortMIDI/CStream and through RtMidi alone, in one run.
# Run: build/Tests/bench/oskel-midi-bench
include(${PROJECT_SOURCE_DIR}/Tests/support/support.cmake)
kettro_add_benchmark(oskel-midi-bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/midi/MidiRoundTripBench.cpp
    LIBS oskel kettro-test-support kettro::rtmidi)
target_include_directories(oskel-midi-bench PRIVATE ${PROJECT_SOURCE_DIR}/Tests/Oskel)
