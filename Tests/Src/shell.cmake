# Tests of the application shell: command line, start-up, main window and its command state.
kettro_add_test(kettro_cmdline_test LABELS unit SOURCES CmdLineTest.cpp LIBS kettro-gui)
kettro_add_test(kettro_main_window_test LABELS gui SOURCES MainWindowTest.cpp LIBS kettro-gui)
target_include_directories(kettro_main_window_test PRIVATE ${PROJECT_SOURCE_DIR}/Tests/support)

# The real program, started twice by the same user (needs X and a session bus for the
# accessibility tree; scripts/test.sh runs ctest under xvfb-run).
find_program(DBUS_RUN_SESSION dbus-run-session)
find_program(KETTRO_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(DBUS_RUN_SESSION AND KETTRO_PYTHON3)
    add_test(NAME kettro_single_instance_e2e
             COMMAND ${DBUS_RUN_SESSION} -- ${KETTRO_PYTHON3}
                     ${CMAKE_CURRENT_SOURCE_DIR}/e2e/single_instance_test.py
                     $<TARGET_FILE:kettro-manager>)
    # End-to-end runs take the same lock as the JACK tests, so they never overlap each other.
    set_tests_properties(kettro_single_instance_e2e PROPERTIES LABELS e2e TIMEOUT 180
                         RESOURCE_LOCK jack)
else()
    message(WARNING "dbus-run-session or /usr/bin/python3 missing: end-to-end tests not registered")
endif()
