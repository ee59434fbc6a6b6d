# The command line as whole processes: a backup of every bank against the pacing floor, and
# `show` of a 50-program archive next to `unzip -l` of the same file.
#   build/Tests/bench/kettro-cli-bench
include(${PROJECT_SOURCE_DIR}/Tests/support/support.cmake)
set(KETTRO_CLIENTS_TEST_DIR ${PROJECT_SOURCE_DIR}/Tests/Src/core)
kettro_add_benchmark(kettro-cli-bench
    SOURCES cli/CliBench.cpp ${KETTRO_CLIENTS_TEST_DIR}/BankFiles.cpp
    LIBS kettro-core kettro-sim-lib kettro-test-support)
target_include_directories(kettro-cli-bench PRIVATE ${KETTRO_CLIENTS_TEST_DIR})
target_compile_definitions(kettro-cli-bench PRIVATE KETTRO_CLI_PROGRAM="$<TARGET_FILE:kettro-cli>")
add_dependencies(kettro-cli-bench kettro-cli)
