# Benchmark of the messaging library: CRCs against zlib, 7-bit packing, a full data frame.
# Run: build/Tests/bench/messaging_bench
find_package(ZLIB REQUIRED)
kettro_add_benchmark(messaging_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/messaging/MessagingBench.cpp
    LIBS messaging ZLIB::ZLIB)
target_include_directories(messaging_bench PRIVATE ${PROJECT_SOURCE_DIR}/Tests/messaging)
