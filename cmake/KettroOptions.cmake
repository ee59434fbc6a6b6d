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

# kettro_use_wx(<target> <PUBLIC|PRIVATE>): wx include paths as system includes, so
# warnings in toolkit headers never fail our build.
function(kettro_use_wx target scope)
    target_include_directories(${target} SYSTEM ${scope} ${wxWidgets_INCLUDE_DIRS})
    target_compile_definitions(${target} ${scope} ${wxWidgets_DEFINITIONS})
    target_compile_options(${target} ${scope} ${wxWidgets_CXX_FLAGS})
    target_link_libraries(${target} ${scope} ${wxWidgets_LIBRARIES})
endfunction()

if(KETTRO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KETTRO_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()
