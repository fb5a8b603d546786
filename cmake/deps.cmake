# Third-party dependencies: SDL3 (system or the setup script's build), Dear
# ImGui compiled from the setup script's unpacked sources, stb from Debian.
find_package(Threads REQUIRED)
# Shader lookup textures are PNG only, decoded by libpng (Debian libpng-dev).
find_package(PNG REQUIRED)

set(_sdl3_local ${ZEP_DEPS_PREFIX}/sdl3)
if(EXISTS ${_sdl3_local}/.built)
    list(PREPEND CMAKE_PREFIX_PATH ${_sdl3_local})
endif()
find_package(SDL3 CONFIG QUIET)
if(NOT SDL3_FOUND)
    message(FATAL_ERROR "SDL3 not found. Run scripts/setup.sh first: it installs "
        "SDL3 3.2 or newer into ${_sdl3_local} when the system has none.")
endif()
if(SDL3_VERSION VERSION_LESS 3.2.0)
    message(FATAL_ERROR "SDL3 ${SDL3_VERSION} is too old; 3.2.0 or newer is needed "
        "(scripts/setup.sh builds one).")
endif()
message(STATUS "SDL3 ${SDL3_VERSION} from ${SDL3_DIR}")
add_library(zep_sdl3 INTERFACE)
target_link_libraries(zep_sdl3 INTERFACE SDL3::SDL3)

set(IMGUI_DIR ${ZEP_DEPS_PREFIX}/imgui)
if(NOT EXISTS ${IMGUI_DIR}/imgui.cpp OR NOT EXISTS ${IMGUI_DIR}/backends/imgui_impl_sdl3.cpp)
    message(FATAL_ERROR "Dear ImGui sources not found in ${IMGUI_DIR}; run scripts/setup.sh.")
endif()
file(STRINGS ${IMGUI_DIR}/imgui.h _imgui_ver REGEX "^#define IMGUI_VERSION ")
message(STATUS "Dear ImGui: ${_imgui_ver}")
add_library(zep_imgui STATIC
    ${IMGUI_DIR}/imgui.cpp ${IMGUI_DIR}/imgui_draw.cpp ${IMGUI_DIR}/imgui_tables.cpp
    ${IMGUI_DIR}/imgui_widgets.cpp ${IMGUI_DIR}/imgui_demo.cpp
    ${IMGUI_DIR}/backends/imgui_impl_sdl3.cpp ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp
    ${CMAKE_SOURCE_DIR}/cmake/imgui/zep_imgui_hooks.cpp)
# Our build configuration (32-bit characters, item hooks, replaceable check
# handler) reaches every file that includes imgui.h through this definition.
target_compile_definitions(zep_imgui PUBLIC IMGUI_USER_CONFIG="zep_imconfig.h")
target_include_directories(zep_imgui PUBLIC ${CMAKE_SOURCE_DIR}/cmake/imgui)
# Third-party code: compiled as system headers so our warning set stays ours.
target_include_directories(zep_imgui SYSTEM PUBLIC ${IMGUI_DIR} ${IMGUI_DIR}/backends)
target_link_libraries(zep_imgui PUBLIC SDL3::SDL3 ${CMAKE_DL_LIBS})
set_target_properties(zep_imgui PROPERTIES POSITION_INDEPENDENT_CODE ON)

find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_DEFAULT_PATH)
if(NOT STB_INCLUDE_DIR)
    message(FATAL_ERROR "stb headers not found (Debian package libstb-dev); run scripts/setup.sh.")
endif()
add_library(zep_stb INTERFACE)
target_include_directories(zep_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

find_program(CA65 ca65)
find_program(LD65 ld65)
if(ZEP_BUILD_TESTS AND (NOT CA65 OR NOT LD65))
    message(FATAL_ERROR "ca65/ld65 not found (Debian package cc65); run scripts/setup.sh.")
endif()
