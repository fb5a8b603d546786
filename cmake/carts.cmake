# Test cartridges: our own 65816 programs, assembled with ca65 and linked with
# ld65 at build time into LoROM and HiROM images with finished headers.
#
# Each cartridge lives in tests/carts/<name>/ with a CMakeLists.txt that calls
#
#   zep_add_cart(<name> MAP lorom|hirom SIZE <bytes> SOURCES <file.s>...
#                [INCLUDES <dir>...] [CONFIG <file.cfg>] [DEPENDS <file>...])
#
# which builds ${ZEP_CARTS_DIR}/<name>.sfc through the target cart_<name>
# (the target `carts`, part of `all`, builds every one). Sources are
# assembled with `ca65 --cpu 65816`; tests/carts/common (header.inc,
# init.inc, regs.inc) and the cartridge's own folder are on the include path.
# The default linker configuration is tests/carts/common/<map>.cfg; SIZE must
# be a multiple of 32 KiB (LoROM) or 64 KiB (HiROM), at most 4 MiB, and match
# the ROM size byte of the header (tools/cart_fixup.cpp checks it, pads the
# image and writes the checksum and complement). Segments of the default
# configurations: CODE, RODATA, HEADER ($FFC0) and VECTORS ($FFE0) in bank
# $00; ZEROPAGE ($0000) and BSS ($0200-$1DFF) in WRAM, stack at $1FFF; data
# banks BANK01..BANK07 (LoROM, $01-$07:8000) or BANK_C0 ($C0:0000-$7FFF),
# FAR ($C1:0000 on) and BANK_D0 / BANK_E0 / BANK_F0 (HiROM, each MiB).
#
# The cartridge folders are added from here, not from tests/: the demo cart
# is the default image of the program and of the supported-image identity,
# so it must build whether or not the tests are configured. A cartridge
# folder therefore only describes images; the tests that use them live in
# tests/<folder>/, find them through ZEP_TEST_CARTS_DIR, and should
# add_dependencies(<test> cart_<name>) so that building the test builds its
# cartridge. DEPENDS names files made by a build step (such as a packed
# stream from zep_sdd1_pack) that the sources include.

set(ZEP_CARTS_DIR ${CMAKE_BINARY_DIR}/carts)
set(ZEP_CARTS_COMMON ${CMAKE_SOURCE_DIR}/tests/carts/common)
file(MAKE_DIRECTORY ${ZEP_CARTS_DIR})

if(NOT CA65 OR NOT LD65)
    message(FATAL_ERROR "ca65/ld65 not found (Debian package cc65); run scripts/setup.sh. "
        "They build the demo cart, the program's default image.")
endif()

add_executable(zep_cart_fixup ${CMAKE_SOURCE_DIR}/tools/cart_fixup.cpp)
zep_target_warnings(zep_cart_fixup)
target_include_directories(zep_cart_fixup PRIVATE ${CMAKE_SOURCE_DIR})
add_custom_target(carts ALL)

# Packs chosen bytes into an S-DD1 stream for a cartridge to include.
add_executable(zep_sdd1_pack ${CMAKE_SOURCE_DIR}/tools/sdd1_pack.cpp)
zep_target_warnings(zep_sdd1_pack)
target_include_directories(zep_sdd1_pack PRIVATE ${CMAKE_SOURCE_DIR})

function(zep_add_cart name)
    cmake_parse_arguments(C "" "MAP;SIZE;CONFIG" "SOURCES;INCLUDES;DEPENDS" ${ARGN})
    if(C_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zep_add_cart(${name}): unexpected arguments ${C_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT C_MAP STREQUAL "lorom" AND NOT C_MAP STREQUAL "hirom")
        message(FATAL_ERROR "zep_add_cart(${name}): MAP must be lorom or hirom, not '${C_MAP}'")
    endif()
    if(NOT C_SOURCES)
        message(FATAL_ERROR "zep_add_cart(${name}): no SOURCES")
    endif()
    if(NOT C_SIZE MATCHES "^(0x[0-9A-Fa-f]+|[0-9]+)$")
        message(FATAL_ERROR "zep_add_cart(${name}): SIZE '${C_SIZE}' is not a number")
    endif()
    math(EXPR size "${C_SIZE}")
    if(C_MAP STREQUAL "lorom")
        set(bank 32768)
    else()
        set(bank 65536)
    endif()
    math(EXPR rest "${size} % ${bank}")
    if(size LESS bank OR size GREATER 4194304 OR NOT rest EQUAL 0)
        message(FATAL_ERROR "zep_add_cart(${name}): SIZE ${size} must be a multiple of "
            "${bank} bytes up to 4 MiB for a ${C_MAP} cartridge")
    endif()
    if(C_CONFIG)
        get_filename_component(config ${C_CONFIG} ABSOLUTE)
    else()
        set(config ${ZEP_CARTS_COMMON}/${C_MAP}.cfg)
    endif()

    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name})
    set(incs -I ${ZEP_CARTS_COMMON} -I ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(dir IN LISTS C_INCLUDES)
        get_filename_component(dir ${dir} ABSOLUTE)
        list(APPEND incs -I ${dir})
    endforeach()

    set(objects "")
    foreach(src IN LISTS C_SOURCES)
        get_filename_component(src ${src} ABSOLUTE)
        file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
        string(REGEX REPLACE "[/.]" "_" stem "${rel}")
        set(obj ${work}/${stem}.o)
        add_custom_command(OUTPUT ${obj}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
            COMMAND ${CA65} --cpu 65816 ${incs} --create-dep ${obj}.d
                    --listing ${work}/${stem}.lst -o ${obj} ${src}
            DEPENDS ${src} ${C_DEPENDS}
            DEPFILE ${obj}.d
            COMMENT "ca65 ${name}: ${rel}"
            VERBATIM)
        list(APPEND objects ${obj})
    endforeach()

    # Sizes the linker configuration reads: the whole image, and for LoROM
    # the data banks $01-$07 that fit in it (0 for those that do not).
    set(defines -D __ROM_SIZE__=${size})
    foreach(k RANGE 1 7)
        math(EXPR end "(${k} + 1) * 32768")
        if(size LESS end)
            list(APPEND defines -D __LOROM_BANK${k}__=0)
        else()
            list(APPEND defines -D __LOROM_BANK${k}__=32768)
        endif()
    endforeach()

    set(image ${ZEP_CARTS_DIR}/${name}.sfc)
    add_custom_command(OUTPUT ${image}
        COMMAND ${LD65} -C ${config} ${defines} -m ${work}/${name}.map
                -o ${work}/${name}.bin ${objects}
        COMMAND zep_cart_fixup --map ${C_MAP} --size ${size} ${work}/${name}.bin ${image}
        DEPENDS ${objects} ${config} zep_cart_fixup
        COMMENT "ld65 ${name}: ${image}"
        VERBATIM)
    add_custom_target(cart_${name} DEPENDS ${image})
    add_dependencies(carts cart_${name})
    set_property(GLOBAL APPEND PROPERTY ZEP_CARTS ${name})
endfunction()

file(GLOB _zep_cart_lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/carts/*/CMakeLists.txt)
list(SORT _zep_cart_lists)
foreach(_list IN LISTS _zep_cart_lists)
    get_filename_component(_dir ${_list} DIRECTORY)
    get_filename_component(_cart ${_dir} NAME)
    add_subdirectory(${_dir} ${CMAKE_BINARY_DIR}/carts_build/${_cart})
endforeach()
