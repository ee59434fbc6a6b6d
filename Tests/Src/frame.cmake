# The main window connected to the stand-in instrument on a private JACK server, under Xvfb:
# bank commands, shared dialog state, dropped files. One label only: kettro_add_test drops
# the properties that follow a second label (the time-out and the JACK lock among them).
kettro_add_test(kettro_frame_midi_test LABELS midi
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FrameMidiTest.cpp
    LIBS kettro-gui kettro-sim-lib kettro-test-support)
target_include_directories(kettro_frame_midi_test PRIVATE ${PROJECT_SOURCE_DIR}/Tests/support)
