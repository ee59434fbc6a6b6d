# Program files and bank archives from outside: the BIN stream, the QOR stream with the stream
# factory (both read from memory), and unpacking a bank archive (from a file).
include(${PROJECT_SOURCE_DIR}/Tests/support/support.cmake)
add_library(fuzz_files_support OBJECT ${CMAKE_CURRENT_LIST_DIR}/files/FuzzSupport.cpp)
kettro_target_defaults(fuzz_files_support)
target_link_libraries(fuzz_files_support PUBLIC oskel kettro-test-support)

kettro_add_fuzzer(fuzz_bin_stream
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/files/FuzzBINStream.cpp
    LIBS oskel fuzz_files_support
    DICT ${CMAKE_CURRENT_LIST_DIR}/dict/program.dict)
kettro_add_fuzzer(fuzz_qor_factory
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/files/FuzzQORFactory.cpp
    LIBS oskel fuzz_files_support
    DICT ${CMAKE_CURRENT_LIST_DIR}/dict/program.dict)
kettro_add_fuzzer(fuzz_unzip
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/files/FuzzUnZip.cpp
    LIBS oskel fuzz_files_support
    DICT ${CMAKE_CURRENT_LIST_DIR}/dict/zip.dict)
