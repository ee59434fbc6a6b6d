# MIDI transport (Oskel::MIDI, Oskel::Port::CPortMIDI).
#   unit: parser, display names, SysEx values, events, transaction ids, stored choice
#   midi: devices and streams over a private JACK server with a peer process
#   gui:  the port dialog under Xvfb (over a private JACK server too)
kettro_add_test(oskel-midi-unit-test LABELS unit
                SOURCES MIDI/ParserTest.cpp MIDI/SysExTest.cpp MIDI/EventTest.cpp
                        MIDI/DisplayNameTest.cpp MIDI/StreamSpecConfigTest.cpp
                LIBS oskel PkgConfig::RTMIDI)
# The display-name rule lives beside the service code.
target_include_directories(oskel-midi-unit-test PRIVATE ${PROJECT_SOURCE_DIR}/External/Oskel/src)

kettro_add_test(oskel-midi-stream-test LABELS midi
                SOURCES MIDI/StreamTest.cpp
                LIBS oskel kettro-test-support)

kettro_add_test(oskel-port-midi-test LABELS unit
                SOURCES Port/PortMIDITest.cpp
                LIBS oskel)

kettro_add_test(oskel-midi-dialog-test LABELS gui
                SOURCES MIDI/DialogTest.cpp
                LIBS oskel-gui kettro-test-support)
# The dialog lists the ports of a private JACK server, so it takes the JACK lock like the midi
# tests (after discovery, through a script of its own: one label per test keeps it simple).
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/oskel-midi-dialog-test_lock.cmake
     "foreach(t IN LISTS oskel-midi-dialog-test_TESTS)\n"
     "    set_tests_properties(\"\${t}\" PROPERTIES RESOURCE_LOCK jack)\n"
     "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
             ${CMAKE_CURRENT_BINARY_DIR}/oskel-midi-dialog-test_lock.cmake)
