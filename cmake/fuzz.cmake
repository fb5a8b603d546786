# Fuzz targets. Each is one source file defining zep_fuzz_one
# (tests/fuzz/fuzz_entry.h). In every build it becomes a program fed by the
# seeded mutation driver and runs briefly under ctest (label "fuzz" plus the
# caller's labels) over its corpus tests/fuzz/corpus/<name>/. With
# ZEP_FUZZ=ON (a clang build, scripts/fuzz.sh) it is linked against
# libFuzzer instead for long runs by hand.
#
# Under ctest a target runs a fixed number of mutated inputs, never "as many
# as fit in N seconds": the same inputs on a fast machine and a loaded one,
# so a run's outcome never depends on the machine's speed.
#
# zep_add_fuzz(NAME SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#              [RUNS n] [MAX_SIZE bytes])
option(ZEP_FUZZ "Link fuzz targets against libFuzzer (clang only)" OFF)
set(ZEP_FUZZ_RUNS 20000 CACHE STRING "Mutated inputs of a fuzz target under ctest without its own count")
# About two seconds' worth of inputs of each target in the optimised build
# (measured on the shared machine); a sanitizer build runs a quarter.
set(ZEP_FUZZ_RUNS_TABLE
    binding_capture=9100 binds_gb=10000 binds_genesis=37000 binds_keybinds=180000 binds_n64=12000
    binds_nes=180000 binds_pad_map=52000 binds_psx=3300 binds_snes_config=340000 browser_matches=1900000
    cart_plan=1100000 config_ini_load=35000 coproc_state=4900 cx4_program=2600 debug_script=190000
    diag_inputs=400000 dsp1_firmware=19000 emoji_glyphs=660000 emoji_glyphs_to_text=1100000 emoji_run=570000
    file_uri=930000 flag_atlas=260000 gsu_program=2500 gsu_state=2400 guest_program=1900 host_args=160000
    host_keybinds=190000 host_mesh=800000 host_mesh_builder=770000 host_rom_cfg=120000 host_slot_load=250
    host_thumb=7700 ini_set_value=27000 launcher_window_ini=3400000 lobby_feature_text=1500000 lut_png=830000
    media_path_read=34000 menu_font=4900000 mod_records=630000 moderation_load=14000 mods_inflate=560000
    mods_install=2800 mods_manifest=500000 mods_set=10000 mods_state=350000 mods_toml_quote=1300000 mods_zip=860000
    msu1_track=1700 native_decomp=1800 network_settings_read=12000 password_store_read=15000 patch_apply=900
    picker_outcome=2300000 practice_times=950000 rom_patch=190000 sa1_program=2000 sa1_sdd1_state=22000
    sdd1_stream=700 settings=210000 settings_menu=85000 shader_preset=570 spc_upload=460000 state=770
    tape=3100000 widescreen=570 xlate_table=450)

if(ZEP_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(zep_add_fuzz name)
    cmake_parse_arguments(F "" "RUNS;MAX_SIZE" "SOURCES;LIBS;LABELS" ${ARGN})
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
    # A target over the whole runtime wires the console first, as the
    # console's programs do.
    if(zep_runtime IN_LIST F_LIBS)
        target_compile_definitions(${_exe} PRIVATE ZEP_FUZZ_WIRE)
    endif()
    target_include_directories(${_exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${_exe} PRIVATE
        ZEP_TEST_CARTS_DIR="${ZEP_CARTS_DIR}" ZEP_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        ZEP_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(NOT ZEP_FUZZ)
        if(NOT F_RUNS)
            set(F_RUNS ${ZEP_FUZZ_RUNS})
            foreach(_entry IN LISTS ZEP_FUZZ_RUNS_TABLE)
                if(_entry MATCHES "^${name}=([0-9]+)$")
                    set(F_RUNS ${CMAKE_MATCH_1})
                endif()
            endforeach()
        endif()
        if(ZEP_SANITIZE)
            math(EXPR F_RUNS "${F_RUNS} / 4")
            if(F_RUNS LESS 100)
                set(F_RUNS 100)
            endif()
        endif()
        if(NOT F_MAX_SIZE)
            set(F_MAX_SIZE 65536)
        endif()
        add_test(NAME ${_exe} COMMAND ${_exe}
            --corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name}
            --runs ${F_RUNS} --max-size ${F_MAX_SIZE} --seed 1
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${_exe} PROPERTIES LABELS "fuzz;${F_LABELS}" TIMEOUT 300)
    endif()
endfunction()
