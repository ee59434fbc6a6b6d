# Bank archives and program files: packing and unpacking a bank of 50 program files against the
# command-line zip tools, and verifying the 50 files.
#   build/Tests/bench/oskel-files-bench
include(${PROJECT_SOURCE_DIR}/Tests/support/support.cmake)
kettro_add_benchmark(oskel-files-bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/files/BankArchiveBench.cpp
    LIBS oskel kettro-test-support)
