# Targets of the shared test helpers; included by Tests/support and by benchmarks that need them.
if(TARGET kettro-test-support)
    return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(KETTRO_JACK REQUIRED IMPORTED_TARGET GLOBAL jack)
find_package(Threads REQUIRED)
if(NOT TARGET GTest::gtest)
    find_package(GTest REQUIRED)
endif()

add_executable(kettro-midi-peer ${CMAKE_CURRENT_LIST_DIR}/MidiPeerMain.cpp)
kettro_target_defaults(kettro-midi-peer)
target_link_libraries(kettro-midi-peer PRIVATE PkgConfig::KETTRO_JACK Threads::Threads)

add_library(kettro-test-support STATIC ${CMAKE_CURRENT_LIST_DIR}/JackServer.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/MidiPeer.cpp)
target_include_directories(kettro-test-support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
kettro_target_defaults(kettro-test-support)
target_link_libraries(kettro-test-support PUBLIC GTest::gtest PRIVATE PkgConfig::KETTRO_JACK)
target_compile_definitions(kettro-test-support
                           PRIVATE KETTRO_MIDI_PEER_PATH="$<TARGET_FILE:kettro-midi-peer>")
add_dependencies(kettro-test-support kettro-midi-peer)
