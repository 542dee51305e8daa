find_package(GTest REQUIRED)
include(GoogleTest)

# mbed TLS ships no CMake or pkg-config file on Debian 12.
find_path(MBEDTLS_INCLUDE_DIR mbedtls/des.h REQUIRED)
find_library(MBEDCRYPTO_LIBRARY mbedcrypto REQUIRED)
add_library(mbedcrypto_imported INTERFACE)
target_include_directories(mbedcrypto_imported INTERFACE ${MBEDTLS_INCLUDE_DIR})
target_link_libraries(mbedcrypto_imported INTERFACE ${MBEDCRYPTO_LIBRARY})

# qelo_tool(name SOURCES ... LIBS ...): a console program of the installation's bin/ folder.
function(qelo_tool name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QELO_DIST_BIN})
endfunction()

# qelo_test(name SOURCES ... LIBS ... [ENV k=v ...]): a GoogleTest program run by CTest.
# Tests that run the real programs find them through QELO_DIST_DIR.
function(qelo_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE QELO_DIST_DIR="${QELO_DIST_DIR}")
    gtest_discover_tests(${name}
        PROPERTIES ENVIRONMENT "QELO_DIST_DIR=${QELO_DIST_DIR};${T_ENV}" TIMEOUT 300
        DISCOVERY_TIMEOUT 60)
endfunction()
