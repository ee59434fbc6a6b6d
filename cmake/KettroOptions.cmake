# Shared compile settings for our own targets.

# kettro_target_defaults(<target>): warnings (as errors when KETTRO_WERROR) and sanitizers.
function(kettro_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(KETTRO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

if(KETTRO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

# kettro_wx_target(<name>): an interface target of the wxWidgets libraries that the last
# find_package(wxWidgets) found, include folders as system includes (warnings in toolkit
# headers never fail our build). wx-config's "wxUSE_GUI=0" for the base library is left out:
# code of the base-only layers sets it itself (kettro_base_only), and code of the window
# layers that links those layers must not inherit it.
function(kettro_wx_target name)
    set(defs ${wxWidgets_DEFINITIONS})
    list(REMOVE_ITEM defs "wxUSE_GUI=0")
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    target_include_directories(${name} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
    target_compile_definitions(${name} INTERFACE ${defs})
    target_compile_options(${name} INTERFACE ${wxWidgets_CXX_FLAGS})
    target_link_libraries(${name} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()

# kettro_base_only(<target>): the target's own code sees only the wxWidgets base library (the
# toolkit's headers hide every window class), so a GUI dependency fails at compile time; the
# link graph (kettro::wx-base only) catches the rest.
function(kettro_base_only target)
    target_compile_definitions(${target} PRIVATE wxUSE_GUI=0)
endfunction()

if(KETTRO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KETTRO_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_compile_options(
        -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/Tests/fuzz/coverage-ignorelist.txt)
    add_link_options(-fsanitize=address,undefined)
endif()
