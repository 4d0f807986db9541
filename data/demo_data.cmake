# ---- The demo's data root (data/README.md lists every file): the tree the game reads, written into
# demo_data/ of the build folder as it lands under the program's data root (game files below
# root/assets, which the engine calls "ws://"), then packed by brisk_archive into bin/boot.dat, which
# the program unpacks into its data root whenever the archive's digest changed. Included by
# game/CMakeLists.txt after the tools it runs are defined.

set(demo_data_source ${CMAKE_SOURCE_DIR}/data)
set(demo_data_dir ${CMAKE_BINARY_DIR}/demo_data)
set(demo_assets_dir ${demo_data_dir}/root/assets)
set(demo_boot_dat ${CMAKE_BINARY_DIR}/bin/boot.dat)
# Every file of the tree as built, and the archive list ("<path in the data root>\t<file>" lines).
set(demo_data_outputs)
set(demo_data_list "")

macro(demo_data_record path)
  list(APPEND demo_data_outputs ${demo_data_dir}/${path})
  string(APPEND demo_data_list "${path}\t${demo_data_dir}/${path}\n")
endmacro()

# demo_data_copy(<file> <path below root/assets> [<dependency>...]): a file taken as it is, copied
# again when it changes.
function(demo_data_copy source path)
  get_filename_component(folder ${demo_assets_dir}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(OUTPUT ${demo_assets_dir}/${path}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${demo_assets_dir}/${path}
    DEPENDS ${source} ${ARGN} VERBATIM)
endfunction()

# demo_data_made(<file> <path below root/assets> <target>): a file another rule of the build makes
# (a layout generator's output, the player's shaders), copied into the tree once <target> made it.
macro(demo_data_made source path target)
  demo_data_copy(${source} ${path} ${target})
  demo_data_record(root/assets/${path})
endmacro()

# Sources taken as they are: scripts, JSON, side files, font settings.
file(GLOB_RECURSE demo_plain_sources CONFIGURE_DEPENDS RELATIVE ${demo_data_source}
  ${demo_data_source}/data_spec/* ${demo_data_source}/data/*)
foreach(path ${demo_plain_sources})
  demo_data_copy(${demo_data_source}/${path} ${path})
  demo_data_record(root/assets/${path})
endforeach()

# The framework's own files below root/data/, taken as they are: the hi-score table (the game's
# achievement names and the storefront's), with which the storefront's service starts, and with it
# its cloud files.
file(GLOB demo_framework_sources CONFIGURE_DEPENDS RELATIVE ${demo_data_source}/framework ${demo_data_source}/framework/*)
file(MAKE_DIRECTORY ${demo_data_dir}/root/data)
foreach(path ${demo_framework_sources})
  add_custom_command(OUTPUT ${demo_data_dir}/root/data/${path}
    COMMAND ${CMAKE_COMMAND} -E copy ${demo_data_source}/framework/${path} ${demo_data_dir}/root/data/${path}
    DEPENDS ${demo_data_source}/framework/${path} VERBATIM)
  demo_data_record(root/data/${path})
endforeach()

# The GUI's layouts as game/tools/gui_layouts.cmake makes them (from data/layouts/), below the GUI's
# root "ws://data/gui/".
list(LENGTH gui_layout_archive_files gui_layout_count)
if(gui_layout_count GREATER 0)
  math(EXPR gui_layout_last "${gui_layout_count} - 1")
  foreach(i RANGE 0 ${gui_layout_last} 2)
    math(EXPR j "${i} + 1")
    list(GET gui_layout_archive_files ${i} file)
    list(GET gui_layout_archive_files ${j} path)
    demo_data_made(${file} data/gui/${path} gui_layouts)
  endforeach()
endif()

# Pictures drawn by image_writer from the descriptions in data/pictures/; every hud_<name>.txt draws
# the shooting HUD's data_spec/adv/demo/hud/<name>.png.
file(GLOB demo_hud_pictures CONFIGURE_DEPENDS RELATIVE ${demo_data_source}/pictures
  ${demo_data_source}/pictures/hud_*.txt)
set(demo_hud_entries)
foreach(description ${demo_hud_pictures})
  string(REGEX REPLACE "^hud_(.*)\\.txt$" "\\1" name ${description})
  list(APPEND demo_hud_entries data_spec/adv/demo/hud/${name}.png:hud_${name})
endforeach()
foreach(entry data_spec/adv/demo/bg/room.png:bg_room data_spec/adv/demo/bg/street.png:bg_street
              data_spec/adv/demo/bg/sky.png:bg_sky data_spec/adv/demo/particle/glarebullet.png:particle_glarebullet
              data_spec/adv/demo/chr/mio_base.png:chr_mio_base data_spec/adv/demo/chr/ren_base.png:chr_ren_base
              data_spec/adv/demo/chr/mio_eye_base.png:chr_mio_eye_base data_spec/adv/demo/chr/mio_eye_l.png:chr_mio_eye_l
              data_spec/adv/demo/chr/mio_eye_r.png:chr_mio_eye_r data_spec/adv/demo/chr/mio_mouth0.png:chr_mio_mouth0
              data_spec/adv/demo/chr/mio_mouth0$.png:chr_mio_mouth0_half data_spec/adv/demo/chr/mio_mouth1$.png:chr_mio_mouth1_open
              data_spec/adv/demo/chr/ren_eye_base.png:chr_ren_eye_base data_spec/adv/demo/chr/ren_eye_l.png:chr_ren_eye_l
              data_spec/adv/demo/chr/ren_eye_r.png:chr_ren_eye_r data_spec/adv/demo/chr/ren_mouth0.png:chr_ren_mouth0
              data_spec/adv/demo/chr/ren_mouth0$.png:chr_ren_mouth0_half data_spec/adv/demo/chr/ren_mouth1$.png:chr_ren_mouth1_open
              data_spec/adv/demo/pattern/wipe.png:pattern_wipe data_spec/adv/demo/particle/drop.png:particle_drop
              data_spec/adv/demo/staffroll/band.png:staffroll_band ${demo_hud_entries})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 path)
  list(GET parts 1 description)
  get_filename_component(folder ${demo_assets_dir}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(OUTPUT ${demo_assets_dir}/${path}
    COMMAND image_writer ${demo_data_source}/pictures/${description}.txt ${demo_assets_dir}/${path}
    DEPENDS image_writer ${demo_data_source}/pictures/${description}.txt
    COMMENT "Drawing the demo's ${path}" VERBATIM)
  demo_data_record(root/assets/${path})
endforeach()

# The gallery's pictures: the backgrounds of the scenes they stand for, as the scenes draw them,
# at half their size (the gallery shows them 640 x 360).
foreach(entry cg_room:bg_room cg_street:bg_street)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 picture)
  list(GET parts 1 description)
  set(path data_spec/gallery/${picture}.png)
  file(MAKE_DIRECTORY ${demo_assets_dir}/data_spec/gallery)
  add_custom_command(OUTPUT ${demo_assets_dir}/${path}
    COMMAND image_writer --size 640 360 ${demo_data_source}/pictures/${description}.txt ${demo_assets_dir}/${path}
    DEPENDS image_writer ${demo_data_source}/pictures/${description}.txt
    COMMENT "Drawing the demo's ${path} from its scene's background" VERBATIM)
  demo_data_record(root/assets/${path})
endforeach()

# Tones by system_tones wrapped by kwd_writer: path, seconds, frequency, tone or noise, loop points.
set(demo_wave_dir ${CMAKE_BINARY_DIR}/demo_waves)
file(MAKE_DIRECTORY ${demo_wave_dir})
foreach(entry "data_spec/bgm/title|4|330|tone|--loop;176400;0" "data_spec/adv/demo/bgm/bgm01|4|220|tone|--loop;176400;0"
              "data_spec/adv/demo/se/rain|1|0|noise|--loop;44100;0" "data_spec/adv/demo/se/click|0.05|1000|tone|"
              "data/se/cancel|0.08|660|tone|" "data/se/enter01|0.06|1320|tone|" "data/se/enter02|0.08|990|tone|"
              "data/se/listrotation|0.04|1760|tone|" "data/se/menu|0.1|880|tone|" "data/se/window|0.12|523|tone|")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 path)
  list(GET parts 1 seconds)
  list(GET parts 2 frequency)
  list(GET parts 3 kind)
  list(SUBLIST parts 4 -1 loop)
  list(FILTER loop EXCLUDE REGEX "^$")
  set(noise)
  if(kind STREQUAL "noise")
    set(noise noise)
  endif()
  string(REPLACE "/" "_" wave ${path})
  get_filename_component(folder ${demo_assets_dir}/${path}.kwd DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(OUTPUT ${demo_assets_dir}/${path}.kwd
    COMMAND system_tones ${demo_wave_dir}/${wave}.wav ${seconds} ${frequency} ${noise}
    COMMAND kwd_writer ${loop} ${demo_wave_dir}/${wave}.wav ${demo_assets_dir}/${path}.kwd
    DEPENDS system_tones kwd_writer COMMENT "Making the demo's ${path}.kwd" VERBATIM)
  demo_data_record(root/assets/${path}.kwd)
endforeach()

# Voices spoken by espeak-ng (voice_writer): every message naming a "voice" in the scripts of scr/ in
# Japanese (<voice>.kwd, from its reading in voices.txt) and in the localised copies of scr/localized/
# in English (<voice>_en.kwd, its text from the copy's text pack), each with its voice information
# (the speaker's mouth and the lip-sync table). The scripts are read again whenever one changes.
set(demo_scripts_dir ${demo_data_source}/data_spec/adv/demo/scr)
# A scenario script without its localised copy stops the data build.
include(${CMAKE_SOURCE_DIR}/cmake/QelLocalizedScripts.cmake)
qel_check_localized_scripts(${demo_scripts_dir})
file(GLOB demo_voiced_scripts CONFIGURE_DEPENDS ${demo_scripts_dir}/*.xml ${demo_scripts_dir}/localized/*.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${demo_voiced_scripts})
file(MAKE_DIRECTORY ${demo_assets_dir}/data_spec/adv/demo/voice)
foreach(script ${demo_voiced_scripts})
  get_filename_component(folder ${script} DIRECTORY)
  get_filename_component(stem ${script} NAME_WE)
  if(folder STREQUAL ${demo_scripts_dir})
    set(language ja)
    set(suffix "")
    set(pack_inputs)
  else()
    set(language en)
    set(suffix _en)
    set(pack_inputs ${demo_data_source}/texts/${stem}.json ${demo_data_source}/texts/__speakers__.json)
  endif()
  file(STRINGS ${script} voiced_lines REGEX "<message[^>]* voice=\"[^\"]+\"")
  foreach(line ${voiced_lines})
    string(REGEX MATCH " voice=\"([^\"]+)\"" found "${line}")
    set(line_voice ${CMAKE_MATCH_1})
    set(name ${line_voice}${suffix})
    set(voice ${demo_assets_dir}/data_spec/adv/demo/voice/${name})
    add_custom_command(OUTPUT ${voice}.kwd ${voice}.xml
      COMMAND voice_writer --espeak ${QEL_ESPEAK_NG} --table ${demo_data_source}/voices.txt
        --texts ${demo_data_source}/texts ${language} ${script} ${line_voice} ${demo_wave_dir}/${name}.wav ${voice}.xml
      COMMAND kwd_writer ${demo_wave_dir}/${name}.wav ${voice}.kwd
      DEPENDS voice_writer kwd_writer ${script} ${demo_data_source}/voices.txt ${pack_inputs}
      COMMENT "Speaking the demo's voice ${name}" VERBATIM)
    demo_data_record(root/assets/data_spec/adv/demo/voice/${name}.kwd)
    demo_data_record(root/assets/data_spec/adv/demo/voice/${name}.xml)
  endforeach()
endforeach()

# Text packs written by zupack from data/texts/, beside the localised scripts.
foreach(name demo01 shooting demo02 __speakers__ __staffroll__)
  set(pack ${demo_assets_dir}/data_spec/adv/demo/scr/localized/${name}.zupack)
  add_custom_command(OUTPUT ${pack}
    COMMAND zupack ${demo_data_source}/texts/${name}.json ${pack}
    DEPENDS zupack ${demo_data_source}/texts/${name}.json COMMENT "Writing the text pack ${name}.zupack" VERBATIM)
  demo_data_record(root/assets/data_spec/adv/demo/scr/localized/${name}.zupack)
endforeach()

# The UI strings, sealed by zpk (the pack keeps its file name): the Japanese table in data/zpk/, each
# other language's in data/locale/<code>/zpk/, where the pack looks first for a game in that language.
foreach(entry "tables/uistring.txt|data/zpk" "tables/locale/en/uistring.txt|data/locale/en/zpk")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 table)
  list(GET parts 1 folder)
  file(MAKE_DIRECTORY ${demo_assets_dir}/${folder})
  add_custom_command(OUTPUT ${demo_assets_dir}/${folder}/uistring.zpk
    COMMAND zpk ${demo_data_source}/${table} ${demo_assets_dir}/${folder}/uistring.zpk
    DEPENDS zpk ${demo_data_source}/${table} COMMENT "Sealing the demo's UI strings ${folder}/uistring.zpk" VERBATIM)
  demo_data_record(root/assets/${folder}/uistring.zpk)
endforeach()

# The player's system files: its shaders and built-in images as the build makes them.
foreach(file ${adv_system_files})
  get_filename_component(name ${file} NAME)
  demo_data_made(${file} data/adv/sys/${name} adv_system_data)
endforeach()
foreach(file ${adv_builtin_images})
  get_filename_component(name ${file} NAME)
  demo_data_made(${file} data/adv/sys/${name} adv_builtin_images)
endforeach()
# Every composition and sprite pixel shader the player loads is built now; one the shader build does not make
# would be the cross-fade or the plain sprite stand-in under its name (what
# the player would fall back to anyway), so a run logs no missing shader. The names are the player's
# own, read from its source.
file(STRINGS ${CMAKE_SOURCE_DIR}/game/player/adv_player_init.cpp adv_shader_lines REGEX "sys/(compositor|sprite)_")
string(REGEX MATCHALL "sys/(compositor|sprite)_[a-z0-9_]+" adv_shader_names "${adv_shader_lines}")
list(REMOVE_DUPLICATES adv_shader_names)
foreach(name ${adv_shader_names})
  set(made ${adv_system_dir}/${name}.dx11.pso)
  if(made IN_LIST adv_system_files)
    continue()
  endif()
  if(name MATCHES "^sys/compositor_")
    set(standin ${adv_system_dir}/sys/compositor_crossfade.dx11.pso)
  else()
    set(standin ${adv_system_dir}/sys/sprite.dx11.pso)
  endif()
  demo_data_made(${standin} data/adv/${name}.dx11.pso adv_system_data)
endforeach()

# IPA Gothic and IPA Mincho from Debian's packages, with their licence (the packages' copyright file,
# which holds the IPA Font License in full).
find_file(QEL_FONT_IPA_GOTHIC ipag.ttf PATHS /usr/share/fonts/opentype/ipafont-gothic REQUIRED NO_DEFAULT_PATH)
find_file(QEL_FONT_IPA_MINCHO ipam.ttf PATHS /usr/share/fonts/opentype/ipafont-mincho REQUIRED NO_DEFAULT_PATH)
find_file(QEL_FONT_IPA_LICENCE copyright PATHS /usr/share/doc/fonts-ipafont-gothic REQUIRED NO_DEFAULT_PATH)
demo_data_copy(${QEL_FONT_IPA_GOTHIC} data/gui/font/ipag.ttf)
demo_data_copy(${QEL_FONT_IPA_MINCHO} data/gui/font/ipam.ttf)
demo_data_copy(${QEL_FONT_IPA_LICENCE} data/gui/font/IPA_Font_License.txt)
foreach(name ipag.ttf ipam.ttf IPA_Font_License.txt)
  demo_data_record(root/assets/data/gui/font/${name})
endforeach()

# The archive, in list order; the program unpacks it into its data root.
set(demo_data_list_file ${demo_data_dir}/boot.list)
file(GENERATE OUTPUT ${demo_data_list_file} CONTENT "${demo_data_list}")
add_custom_command(OUTPUT ${demo_boot_dat}
  COMMAND brisk_archive --list ${demo_data_list_file} ${demo_boot_dat}
  DEPENDS brisk_archive ${demo_data_list_file} ${demo_data_outputs}
  COMMENT "Packing the demo data into boot.dat" VERBATIM)
add_custom_target(demo_data ALL DEPENDS ${demo_boot_dat})
# ./run builds the program alone: it brings the demo along.
if(QEL_RUN_DATA)
  add_dependencies(qel demo_data)
endif()
if(TARGET game_tests)
  add_dependencies(game_tests demo_data)
  qel_build_paths(game_tests DEMO_DATA_DIR "${demo_data_dir}" DEMO_DATA_SOURCE_DIR "${demo_data_source}"
    DEMO_BOOT_DAT "${demo_boot_dat}")
endif()
