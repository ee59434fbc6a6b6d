# Application framework: exit hooks, window-state rules on a real display.
kettro_add_test(oskel_app_exit_test LABELS unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AppExitTest.cpp
                LIBS oskel)
kettro_add_test(oskel_window_state_test LABELS gui
                SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WindowStateTest.cpp LIBS oskel-gui)
target_include_directories(oskel_window_state_test PRIVATE ${PROJECT_SOURCE_DIR}/Tests/support)
