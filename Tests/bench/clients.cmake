# Wall time of a full 50-program Get and Send against the stand-in on a private JACK server,
# next to the protocol's floor measured in the same run; also at the 5-pin cable rate, and from a
# port whose stream left the JACK graph while idle (with the median time of coming back).
#   build/Tests/bench/kettro-clients-bench
include(${PROJECT_SOURCE_DIR}/Tests/support/support.cmake)
set(KETTRO_CLIENTS_TEST_DIR ${PROJECT_SOURCE_DIR}/Tests/Src/core)
kettro_add_benchmark(kettro-clients-bench
    SOURCES clients/BankTransferBench.cpp ${KETTRO_CLIENTS_TEST_DIR}/RecordingProgress.cpp
            ${KETTRO_CLIENTS_TEST_DIR}/BankFiles.cpp
    LIBS kettro-core kettro-sim-lib kettro-test-support)
target_include_directories(kettro-clients-bench PRIVATE ${KETTRO_CLIENTS_TEST_DIR})

# The window's session operations against the stand-in: a Send with its read-back next to the
# Send's pacing floor, and a backup of every bank next to its pacing floor.
#   build/Tests/bench/kettro-session-bench
kettro_add_benchmark(kettro-session-bench
    SOURCES clients/SessionBench.cpp
    LIBS kettro-core kettro-sim-lib kettro-test-support)
target_include_directories(kettro-session-bench PRIVATE ${KETTRO_CLIENTS_TEST_DIR})
