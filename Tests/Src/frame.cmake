# The main window connected to the stand-in instrument on a private JACK server (under Xvfb):
# bank commands, shared dialog state, dropped files.
kettro_add_test(kettro_frame_midi_test LABELS gui midi
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FrameMidiTest.cpp
    LIBS kettro-core kettro-sim-lib kettro-test-support)
target_include_directories(kettro_frame_midi_test PRIVATE ${PROJECT_SOURCE_DIR}/Tests/support)
