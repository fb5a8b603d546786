# The launcher's fonts and pictures, made at build time from what is in the
# repository (the Latin font, the drawing script) and what Debian installs
# (Noto and Symbola fonts, Pillow, fontTools), into one folder that programs
# showing the launcher link beside themselves as "assets".
#
#   zep_launcher_assets_beside(<target>)
#
# A missing tool leaves the pictures or fonts out, with one warning here;
# the launcher then draws its fallbacks.

set(ZEP_LAUNCHER_ASSETS_DIR ${CMAKE_BINARY_DIR}/launcher_assets/assets CACHE INTERNAL "the launcher's generated assets")

# Debian's interpreter, where python3-pil and python3-fonttools live (a
# user's own python3 earlier on PATH need not have them).
find_program(ZEP_ASSET_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZEP_ASSET_PYTHON)
    find_program(ZEP_ASSET_PYTHON NAMES python3)
endif()

set(_art_ok OFF)
set(_fonts_ok OFF)
if(ZEP_ASSET_PYTHON)
    execute_process(COMMAND ${ZEP_ASSET_PYTHON} -c "import PIL" RESULT_VARIABLE _pil OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND ${ZEP_ASSET_PYTHON} -c "import fontTools" RESULT_VARIABLE _ft OUTPUT_QUIET ERROR_QUIET)
    if(_pil EQUAL 0)
        set(_art_ok ON)
    endif()
    if(_ft EQUAL 0)
        set(_fonts_ok ON)
    endif()
endif()
if(NOT _art_ok)
    message(WARNING "launcher pictures not made: no python3 with Pillow (python3-pil); scripts/setup.sh installs it")
endif()
if(NOT _fonts_ok)
    message(WARNING "launcher Japanese font not cut: no python3-fonttools; scripts/setup.sh installs it")
endif()

set(_src ${CMAKE_SOURCE_DIR}/assets)
set(_outputs)
if(_art_ok)
    set(_art_stamp ${CMAKE_BINARY_DIR}/launcher_assets/img.stamp)
    add_custom_command(OUTPUT ${_art_stamp}
        COMMAND ${ZEP_ASSET_PYTHON} ${_src}/img/draw_art.py ${ZEP_LAUNCHER_ASSETS_DIR}/img
        COMMAND ${CMAKE_COMMAND} -E touch ${_art_stamp}
        DEPENDS ${_src}/img/draw_art.py ${_src}/fonts/LatoLatin-Regular.ttf
        COMMENT "Drawing the launcher's pictures"
        VERBATIM)
    list(APPEND _outputs ${_art_stamp})
endif()
set(_font_stamp ${CMAKE_BINARY_DIR}/launcher_assets/fonts.stamp)
if(ZEP_ASSET_PYTHON)
    add_custom_command(OUTPUT ${_font_stamp}
        COMMAND ${ZEP_ASSET_PYTHON} ${_src}/fonts/make_fonts.py ${_src}/fonts ${ZEP_LAUNCHER_ASSETS_DIR}/fonts
        COMMAND ${CMAKE_COMMAND} -E touch ${_font_stamp}
        DEPENDS ${_src}/fonts/make_fonts.py ${_src}/fonts/LatoLatin-Regular.ttf
        COMMENT "Placing the launcher's fonts"
        VERBATIM)
else()
    add_custom_command(OUTPUT ${_font_stamp}
        COMMAND ${CMAKE_COMMAND} -E copy ${_src}/fonts/LatoLatin-Regular.ttf ${ZEP_LAUNCHER_ASSETS_DIR}/fonts/
        COMMAND ${CMAKE_COMMAND} -E touch ${_font_stamp}
        DEPENDS ${_src}/fonts/LatoLatin-Regular.ttf
        VERBATIM)
endif()
list(APPEND _outputs ${_font_stamp})
add_custom_target(zep_launcher_assets DEPENDS ${_outputs})

function(zep_launcher_assets_beside target)
    add_dependencies(${target} zep_launcher_assets)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${ZEP_LAUNCHER_ASSETS_DIR} $<TARGET_FILE_DIR:${target}>/assets
        VERBATIM)
endfunction()
