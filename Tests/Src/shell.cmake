# Tests of the application shell: command line, start-up, main window and its command state.
kettro_add_test(kettro_cmdline_test LABELS unit SOURCES CmdLineTest.cpp LIBS kettro-core)
kettro_add_test(kettro_main_window_test LABELS gui SOURCES MainWindowTest.cpp LIBS kettro-core)
target_include_directories(kettro_main_window_test PRIVATE ${PROJECT_SOURCE_DIR}/Tests/support)
