# Protocol clients, product model, transfer queue, bank manager and engine.
add_library(kettro-clients-test-support STATIC clients/EventLoop.cpp)
target_include_directories(kettro-clients-test-support PUBLIC clients)
kettro_target_defaults(kettro-clients-test-support)
target_link_libraries(kettro-clients-test-support PUBLIC kettro-core)

kettro_add_test(kettro-clients-unit-tests LABELS unit
    SOURCES clients/ProductTest.cpp clients/TimeoutHandlerTest.cpp
    LIBS kettro-clients-test-support)
