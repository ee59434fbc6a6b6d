# A minimal wxWidgets frame, started by scripts/startup-time.sh alternately with the program as
# the yardstick of its start-up time. Not a Google Benchmark program.
add_executable(startup-minimal-frame ${CMAKE_CURRENT_LIST_DIR}/startup/MinimalFrame.cpp)
kettro_target_defaults(startup-minimal-frame)
target_link_libraries(startup-minimal-frame PRIVATE kettro::wx-gui)
