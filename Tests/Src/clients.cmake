# Protocol clients, product model, transfer queue, bank manager and engine: the core layer.
#   unit: product model, timers, queue, clients against frames fed in by hand, temporary folder
#   midi: handshake, Get and Send against the stand-in instrument on a private JACK server
# These link kettro-core and no GUI library (kettro-clients-test-support links nothing more);
# the window's MIDI port handler is tested apart, with the window layer.
add_library(kettro-clients-test-support STATIC
    clients/EventLoop.cpp clients/RecordingProgress.cpp clients/Scratch.cpp)
target_include_directories(kettro-clients-test-support PUBLIC clients)
kettro_target_defaults(kettro-clients-test-support)
target_link_libraries(kettro-clients-test-support PUBLIC kettro-core)

add_library(kettro-clients-midi-support STATIC clients/SimLink.cpp)
kettro_target_defaults(kettro-clients-midi-support)
target_link_libraries(kettro-clients-midi-support
    PUBLIC kettro-clients-test-support kettro-sim-lib kettro-test-support GTest::gtest)

kettro_add_test(kettro-clients-unit-tests LABELS unit
    SOURCES clients/ProductTest.cpp clients/TimeoutHandlerTest.cpp clients/QueueTest.cpp
            clients/ClientsTest.cpp clients/TempDirTest.cpp clients/BankArchiveTest.cpp
    LIBS kettro-clients-test-support)

kettro_add_test(kettro-clients-midi-tests LABELS midi
    SOURCES clients/EngineMidiTest.cpp clients/BankMidiTest.cpp clients/SessionMidiTest.cpp
    LIBS kettro-clients-midi-support)

kettro_add_test(kettro-window-midi-tests LABELS midi
    SOURCES clients/MIDIHandlerMidiTest.cpp
    LIBS kettro-clients-midi-support kettro-gui)
