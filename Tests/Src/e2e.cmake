# The real program against the stand-in instrument on a private JACK server (period 1024),
# driven through its widgets under X and the accessibility bus; scripts/test.sh runs ctest
# under xvfb-run. Screenshots of each state land in the build folder, e2e-shots/<scenario>.
find_program(DBUS_RUN_SESSION dbus-run-session)
find_program(KETTRO_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(DBUS_RUN_SESSION AND KETTRO_PYTHON3)
    foreach(scenario connection banks quit)
        add_test(NAME kettro_${scenario}_e2e
                 COMMAND ${PROJECT_SOURCE_DIR}/Tests/support/with-jack.sh -p 1024
                         ${DBUS_RUN_SESSION} -- ${KETTRO_PYTHON3}
                         ${CMAKE_CURRENT_SOURCE_DIR}/e2e/${scenario}_test.py
                         $<TARGET_FILE:kettro-manager> $<TARGET_FILE:kettro-sim>
                         ${CMAKE_CURRENT_BINARY_DIR}/e2e-shots/${scenario})
        set_tests_properties(kettro_${scenario}_e2e PROPERTIES
                             LABELS e2e TIMEOUT 300 RESOURCE_LOCK jack)
    endforeach()
endif()
