# Fuzz target of the messaging library: arbitrary bytes as one received frame into a SysEx port,
# with the control and program-dump protocols registered.
kettro_add_fuzzer(fuzz_messaging_SysEx
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/messaging/FuzzSysEx.cpp
    LIBS messaging
    DICT ${CMAKE_CURRENT_LIST_DIR}/dict/sysex.dict)
target_include_directories(fuzz_messaging_SysEx PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/messaging ${PROJECT_SOURCE_DIR}/Tests/messaging)
