# Supported-image identity: the size, CRC-32 and SHA-256 of the one image
# this build accepts, computed at build time and compiled in as
# `k_supported_image` (core/image_identity.h). The frontend's image check
# and the registered program module both read it from there.
#
# ZEP_SUPPORTED_IMAGE names the image (a copier header is dropped as the
# image check does); empty means the demo cart built by cmake/carts.cmake.
# A user builds for their own copy with
#   cmake -DZEP_SUPPORTED_IMAGE=/path/to/image.sfc ...
# The identity is regenerated whenever that file changes.
#
# The generated source forms its own library, zep_identity, linked by
# zep_core and zep_runtime, so it does not matter which folder libraries
# hold sources yet.

set(ZEP_SUPPORTED_IMAGE_SIZE 0x300000)

if(ZEP_SUPPORTED_IMAGE)
    get_filename_component(ZEP_SUPPORTED_IMAGE_PATH "${ZEP_SUPPORTED_IMAGE}" ABSOLUTE
        BASE_DIR ${CMAKE_BINARY_DIR})
    if(NOT EXISTS "${ZEP_SUPPORTED_IMAGE_PATH}" OR IS_DIRECTORY "${ZEP_SUPPORTED_IMAGE_PATH}")
        message(FATAL_ERROR "ZEP_SUPPORTED_IMAGE: no image file at '${ZEP_SUPPORTED_IMAGE_PATH}'")
    endif()
    set(_identity_deps "${ZEP_SUPPORTED_IMAGE_PATH}")
    set(_identity_title "The Amber Crown (USA)")
else()
    if(NOT TARGET cart_demo)
        message(FATAL_ERROR "the demo cart (tests/carts/demo) is missing; "
            "set ZEP_SUPPORTED_IMAGE to an image instead")
    endif()
    set(ZEP_SUPPORTED_IMAGE_PATH ${ZEP_CARTS_DIR}/demo.sfc)
    set(_identity_deps ${ZEP_SUPPORTED_IMAGE_PATH} cart_demo)
    # Messages name what this build accepts: the demo, not the game.
    set(_identity_title "the zep_sdl demo cart (carts/demo.sfc of the build tree)")
endif()
message(STATUS "Supported image: ${ZEP_SUPPORTED_IMAGE_PATH}")

add_executable(zep_identity_tool ${CMAKE_SOURCE_DIR}/tools/zep_identity.cpp)
target_link_libraries(zep_identity_tool PRIVATE zep_util)
zep_target_warnings(zep_identity_tool)

set(_identity_src ${CMAKE_BINARY_DIR}/generated_src/zep_image_identity.cpp)
add_custom_command(OUTPUT ${_identity_src}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated_src
    COMMAND zep_identity_tool --expect-size ${ZEP_SUPPORTED_IMAGE_SIZE} --title ${_identity_title}
            ${ZEP_SUPPORTED_IMAGE_PATH} ${_identity_src} ${ZEP_SUPPORTED_IMAGE_PATH}
    DEPENDS ${_identity_deps} zep_identity_tool
    COMMENT "Supported-image identity from ${ZEP_SUPPORTED_IMAGE_PATH}"
    VERBATIM)

add_library(zep_identity STATIC ${_identity_src})
target_link_libraries(zep_identity PUBLIC zep_includes)
zep_target_warnings(zep_identity)
