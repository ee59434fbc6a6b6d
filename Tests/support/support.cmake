# The test toolkit, one library every test program links (never linked into the program):
#   ScratchDir.h       CScratchDir (a private folder, optionally the process's TMPDIR), CScopedEnv,
#                   whole-file helpers, UniqueName
#   ProgramFiles.h  BIN program files and stored zip archives built in memory (and
#                   kettro-make-archives, which writes the command line's test archives)
#   WxTest.h        CWxEnvironment (console or GUI toolkit), PumpUntil/PumpFor/PumpPending,
#                   CEventLoop (timers in console programs)
#   ChildProcess.h  CChildProcess: parent-death signal, no inherited descriptors, always reaped
#   JackServer.h    CJackServer / CJackEnvironment / UseJackServer: a private JACK server
#   JackRegistry.h  CJackRegistry: the servers JACK has registered; reaps the rows of dead ones
#   MidiPeer.h      CMidiPeer: a JACK MIDI peer process (kettro-midi-peer)
#   SimProcess.h    CSimProcess: the stand-in instrument (kettro-sim) as a child process
#   SimPeer.h       CSimPeer: a raw MIDI client on the stand-in's ports
#   Tmpfs.h         CTmpfs: a small private tmpfs (full or read-only disks), when root
# with-jack.sh and with-tmpfs.sh do what CJackServer and CTmpfs do, for scripts; isolated.sh
# gives one test a private home (and X display), so that tests run side by side.
# Included by Tests/support, by the fuzz targets and by benchmarks that need it.
if(TARGET kettro-test-files)
    return()
endif()
if(NOT TARGET GTest::gtest)
    find_package(GTest REQUIRED)
endif()

# Its part without services or toolkit (scratch folders, file helpers), which also builds for
# Windows.
add_library(kettro-test-files STATIC ${CMAKE_CURRENT_LIST_DIR}/ScratchDir.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/ProgramFiles.cpp)
target_include_directories(kettro-test-files PUBLIC ${CMAKE_CURRENT_LIST_DIR})
kettro_target_defaults(kettro-test-files)
find_package(ZLIB REQUIRED)
target_link_libraries(kettro-test-files PRIVATE oskel-platform messaging ZLIB::ZLIB)
# The bank archives of the command line's black-box tests (see its source).
add_executable(kettro-make-archives ${CMAKE_CURRENT_LIST_DIR}/MakeArchivesMain.cpp)
kettro_target_defaults(kettro-make-archives)
target_link_libraries(kettro-make-archives PRIVATE kettro-test-files)
if(NOT KETTRO_BUILD_APP)
    return()
endif()
if(WIN32)
    # For Windows the toolkit's fixtures only (WxTest.h): JACK, child processes, the stand-in and
    # tmpfs are what the tests on Linux run against.
    add_library(kettro-test-support STATIC ${CMAKE_CURRENT_LIST_DIR}/WxTest.cpp)
    target_include_directories(kettro-test-support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    kettro_target_defaults(kettro-test-support)
    kettro_base_only(kettro-test-support)
    target_link_libraries(kettro-test-support PUBLIC kettro-test-files GTest::gtest kettro::rtmidi
                          kettro::wx-base)
    add_library(kettro-test-support-gui OBJECT ${CMAKE_CURRENT_LIST_DIR}/WxTestGui.cpp)
    kettro_target_defaults(kettro-test-support-gui)
    target_link_libraries(kettro-test-support-gui PUBLIC kettro-test-support kettro::wx-gui)
    return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(KETTRO_JACK REQUIRED IMPORTED_TARGET GLOBAL jack)
find_package(Threads REQUIRED)

add_executable(kettro-midi-peer ${CMAKE_CURRENT_LIST_DIR}/MidiPeerMain.cpp)
kettro_target_defaults(kettro-midi-peer)
target_link_libraries(kettro-midi-peer PRIVATE PkgConfig::KETTRO_JACK Threads::Threads)

# What with-jack.sh runs before it starts a server (KETTRO_JACK_REAP names it).
add_executable(kettro-jack-reap ${CMAKE_CURRENT_LIST_DIR}/JackReapMain.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/JackRegistry.cpp)
kettro_target_defaults(kettro-jack-reap)

add_library(kettro-test-support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ChildProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WxTest.cpp ${CMAKE_CURRENT_LIST_DIR}/JackServer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JackRegistry.cpp ${CMAKE_CURRENT_LIST_DIR}/MidiPeer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimPeer.cpp ${CMAKE_CURRENT_LIST_DIR}/Tmpfs.cpp)
target_include_directories(kettro-test-support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
kettro_target_defaults(kettro-test-support)
# The toolkit's base library only: tests of the core link no GUI library. A GUI test program
# brings the GUI libraries with what it tests, and its application object comes from its own
# code (see CWxEnvironment).
kettro_base_only(kettro-test-support)
target_link_libraries(kettro-test-support PUBLIC kettro-test-files GTest::gtest kettro::rtmidi
                      kettro::wx-base
                      PRIVATE PkgConfig::KETTRO_JACK kettro-sim-lib)
target_compile_definitions(kettro-test-support
    PRIVATE KETTRO_MIDI_PEER_PATH="$<TARGET_FILE:kettro-midi-peer>"
            KETTRO_SIM_PROGRAM="$<TARGET_FILE:kettro-sim>")
add_dependencies(kettro-test-support kettro-midi-peer kettro-sim kettro-jack-reap)

# The GUI half (WxTest.h, NewGuiApp): objects linked straight into GUI test programs.
add_library(kettro-test-support-gui OBJECT ${CMAKE_CURRENT_LIST_DIR}/WxTestGui.cpp)
kettro_target_defaults(kettro-test-support-gui)
target_link_libraries(kettro-test-support-gui PUBLIC kettro-test-support kettro::wx-gui)
