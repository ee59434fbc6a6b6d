# The command-line front end as its users meet it: the real kettro-cli against the stand-in
# instrument on a private JACK server, one scenario per test (see e2e/cli_test.py), and the
# proof that its programs link no window library (and kettro-cli itself no toolkit at all).
find_program(KETTRO_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(KETTRO_PYTHON3)
    # About how long each scenario runs, in seconds (a backup paces 12 or 16 banks).
    set(seconds_roundtrip 35)
    set(seconds_refusals 20)
    set(seconds_progress 20)
    set(seconds_backup 85)
    set(seconds_backup-fail 70)
    set(seconds_single 30)
    set(seconds_diff 40)
    foreach(scenario roundtrip refusals interrupt cut-send names progress ports detect backup
                     backup-fail single diff)
        set(seconds 10)
        if(DEFINED seconds_${scenario})
            set(seconds ${seconds_${scenario}})
        endif()
        kettro_add_script_test(e2e-cli-${scenario} LABELS e2e e2e-cli JACK_PERIOD 1024
                               SECONDS ${seconds}
            COMMAND ${KETTRO_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/cli_test.py
                    $<TARGET_FILE:kettro-cli> $<TARGET_FILE:kettro-sim>
                    $<TARGET_FILE:kettro-midi-peer> ${scenario})
    endforeach()
endif()

add_test(NAME kettro-cli-links-no-gui
         COMMAND sh -c "! ldd \"$1\" | grep -Ei 'gtk|gdk|libX|xcb|wayland|wx_gtk|cairo|pango'"
                 sh $<TARGET_FILE:kettro-cli-midi>)
set_tests_properties(kettro-cli-links-no-gui PROPERTIES LABELS unit TIMEOUT 60)
# The program that answers --help, --version and show loads no toolkit, nor any MIDI library.
add_test(NAME kettro-cli-links-no-toolkit
         COMMAND sh -c "ldd \"$1\" >/dev/null && ! ldd \"$1\" | grep -Ei 'wx_|gtk|rtmidi|jack|asound'"
                 sh $<TARGET_FILE:kettro-cli>)
set_tests_properties(kettro-cli-links-no-toolkit PROPERTIES LABELS unit TIMEOUT 60)
add_dependencies(kettro-unit-tests kettro-cli kettro-cli-midi)
