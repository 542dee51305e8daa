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

# qelo_test(name SOURCES ... LIBS ... [ENV k=v ...] [SERIAL Suite.Test ...]): a GoogleTest
# program run by CTest, in runtime and state folders of its own
# (platform/testsupport/test_main.cpp). Tests that run the real programs find them through
# QELO_DIST_DIR. The SERIAL tests change what every test on the machine meets (a kernel setting):
# CTest runs each of them alone.
function(qelo_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV;SERIAL" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest platform_test_main)
    target_compile_definitions(${name} PRIVATE QELO_DIST_DIR="${QELO_DIST_DIR}")
    set(properties ENVIRONMENT "QELO_DIST_DIR=${QELO_DIST_DIR};${T_ENV}" TIMEOUT 300)
    if(T_SERIAL)
        string(JOIN ":" serial ${T_SERIAL})
        gtest_discover_tests(${name} TEST_FILTER "-${serial}" PROPERTIES ${properties}
            DISCOVERY_TIMEOUT 60)
        gtest_discover_tests(${name} TEST_FILTER "${serial}" PROPERTIES ${properties}
            RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
    else()
        gtest_discover_tests(${name} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
    endif()
endfunction()

# qelo_fuzz_target(name SOURCES ... LIBS ... [SEED_GENERATOR program]): a fuzz target for a parser
# of outside input; its sources define LLVMFuzzerTestOneInput (and may define
# LLVMFuzzerInitialize). Its seeds are the files of seeds/<name>/ beside its CMakeLists.txt and,
# with SEED_GENERATOR, those that the program writes into the folder named by its one argument.
# A plain build makes <name>_replay and the test fuzz_replay_<name>, which runs every seed through
# the target once; a QELO_FUZZ build (clang) makes the libFuzzer program <name> and lists it,
# with its seed folders, for scripts/fuzz.sh. Either build lists its programs in fuzz_targets.txt:
# name, program and seed folders, separated by tabs.
set(QELO_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz_targets.txt)
file(WRITE ${QELO_FUZZ_LIST} "")
function(qelo_fuzz_target name)
    cmake_parse_arguments(F "" "SEED_GENERATOR" "SOURCES;LIBS" ${ARGN})
    set(seed_dirs)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${name})
        list(APPEND seed_dirs ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${name})
    endif()
    if(F_SEED_GENERATOR)
        set(made ${CMAKE_CURRENT_BINARY_DIR}/seeds/${name})
        add_custom_command(OUTPUT ${made}.stamp
            COMMAND ${CMAKE_COMMAND} -E rm -rf ${made}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${made}
            COMMAND ${F_SEED_GENERATOR} ${made}
            COMMAND ${CMAKE_COMMAND} -E touch ${made}.stamp
            DEPENDS ${F_SEED_GENERATOR}
            COMMENT "Seeds of ${name}")
        add_custom_target(${name}_seeds DEPENDS ${made}.stamp)
        list(APPEND seed_dirs ${made})
    endif()
    if(NOT seed_dirs)
        message(FATAL_ERROR "fuzz target ${name} has no seeds")
    endif()
    if(QELO_FUZZ)
        set(program ${name})
        add_executable(${program} ${F_SOURCES})
        target_compile_options(${program} PRIVATE -fsanitize=fuzzer)
        target_link_options(${program} PRIVATE -fsanitize=fuzzer)
    else()
        set(program ${name}_replay)
        add_executable(${program} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
        add_test(NAME fuzz_replay_${name} COMMAND ${program} ${seed_dirs})
        set_tests_properties(fuzz_replay_${name} PROPERTIES TIMEOUT 300)
    endif()
    string(REPLACE ";" " " seed_list "${seed_dirs}")
    file(APPEND ${QELO_FUZZ_LIST} "${name}\t${CMAKE_CURRENT_BINARY_DIR}/${program}\t${seed_list}\n")
    target_link_libraries(${program} PRIVATE ${F_LIBS})
    if(F_SEED_GENERATOR)
        add_dependencies(${program} ${name}_seeds)
    endif()
endfunction()
