# Fuzz targets of the messaging library: arbitrary bytes as one received frame, into a SysEx
# port and into a binary port, with the control and program-dump protocols registered.
foreach(kind SysEx Binary)
    string(TOLOWER ${kind} dict)
    kettro_add_fuzzer(fuzz_messaging_${kind}
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/messaging/Fuzz${kind}.cpp
        LIBS messaging
        DICT ${CMAKE_CURRENT_LIST_DIR}/dict/${dict}.dict)
    target_include_directories(fuzz_messaging_${kind} PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/messaging ${PROJECT_SOURCE_DIR}/Tests/messaging)
endforeach()
