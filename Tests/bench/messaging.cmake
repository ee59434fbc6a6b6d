# Benchmark of the messaging library: CRCs against zlib, 7-bit packing, a full data frame.
# Run: build/Tests/bench/messaging-bench
find_package(ZLIB REQUIRED)
kettro_add_benchmark(messaging-bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/messaging/MessagingBench.cpp
    LIBS messaging ZLIB::ZLIB)
target_include_directories(messaging-bench PRIVATE ${PROJECT_SOURCE_DIR}/Tests/messaging)
