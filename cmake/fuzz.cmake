# Fuzz targets. Each is one source file defining zep_fuzz_one
# (tests/fuzz/fuzz_entry.h). In every build it becomes a program fed by the
# seeded mutation driver and runs briefly under ctest (label "fuzz" plus the
# caller's labels) over its corpus tests/fuzz/corpus/<name>/. With
# ZEP_FUZZ=ON (a clang build, scripts/fuzz.sh) it is linked against
# libFuzzer instead for long runs by hand.
#
# zep_add_fuzz(NAME SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#              [SECONDS s] [MAX_SIZE bytes])
option(ZEP_FUZZ "Link fuzz targets against libFuzzer (clang only)" OFF)
set(ZEP_FUZZ_SECONDS 2 CACHE STRING "Seconds each fuzz target runs under ctest")

if(ZEP_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(zep_add_fuzz name)
    cmake_parse_arguments(F "" "SECONDS;MAX_SIZE" "SOURCES;LIBS;LABELS" ${ARGN})
    set(_exe fuzz_${name})
    if(ZEP_FUZZ)
        add_executable(${_exe} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_libfuzzer_main.cpp)
        target_link_options(${_exe} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(${_exe} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_seeded_main.cpp)
    endif()
    zep_target_warnings(${_exe})
    set_target_properties(${_exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_link_libraries(${_exe} PRIVATE ${F_LIBS} zep_includes)
    target_include_directories(${_exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${_exe} PRIVATE
        ZEP_TEST_CARTS_DIR="${ZEP_CARTS_DIR}" ZEP_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        ZEP_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(NOT ZEP_FUZZ)
        if(NOT F_SECONDS)
            set(F_SECONDS ${ZEP_FUZZ_SECONDS})
        endif()
        if(NOT F_MAX_SIZE)
            set(F_MAX_SIZE 65536)
        endif()
        add_test(NAME ${_exe} COMMAND ${_exe}
            --corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name}
            --seconds ${F_SECONDS} --max-size ${F_MAX_SIZE} --seed 1
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${_exe} PROPERTIES LABELS "fuzz;${F_LABELS}" TIMEOUT 300)
    endif()
endfunction()
