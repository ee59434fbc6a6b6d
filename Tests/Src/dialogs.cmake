# The bank dialogs, in-process under Xvfb with the real embedded UI resource.
kettro_add_test(dialog_bank_test LABELS gui
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Dialog/DialogBankTest.cpp
    LIBS kettro-gui)
target_include_directories(dialog_bank_test PRIVATE ${PROJECT_SOURCE_DIR}/Tests/support)

kettro_add_test(dialog_config_test LABELS unit
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Dialog/DialogConfigTest.cpp
    LIBS kettro-core)

# Not a test: writes screenshots of both dialogs (run under xvfb-run; see the source).
add_executable(dialog-shots EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/Dialog/DialogShots.cpp)
kettro_target_defaults(dialog-shots)
target_link_libraries(dialog-shots PRIVATE kettro-gui)
