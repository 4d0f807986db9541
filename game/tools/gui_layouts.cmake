# The game's GUI layouts, made into gui_layouts/ of the build folder as a GUI root: the hand-written
# menus and layers of data/layouts (frame/, layers/, font/Font.cfg) copied, their pictures drawn from
# data/layouts/textures/*.txt by image_writer into textures/, and the message window's layout
# ("adv_msg_wnd": its menu and two layers), the save and load screens' ("save", "load") and the saving
# and loading dialogs' ("now_saving", "now_loading", "query_saving", "query_loading") written by
# adv_msg_wnd_layout. Nothing of it is committed.
# For the data root: `gui_layout_files` lists every file made, `gui_layout_archive_files` pairs each
# with its path under the GUI root ("frame/fade.xml" ...); the target `gui_layouts` makes them.
set(gui_layout_source_dir ${CMAKE_SOURCE_DIR}/data/layouts)
set(gui_layout_dir ${CMAKE_BINARY_DIR}/gui_layouts)
set(gui_layout_files)
set(gui_layout_archive_files)

file(GLOB gui_layout_plain_files CONFIGURE_DEPENDS RELATIVE ${gui_layout_source_dir}
  ${gui_layout_source_dir}/frame/*.xml ${gui_layout_source_dir}/layers/*.gut ${gui_layout_source_dir}/font/*.cfg)
foreach(relative ${gui_layout_plain_files})
  set(output ${gui_layout_dir}/${relative})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${gui_layout_source_dir}/${relative} ${output}
    DEPENDS ${gui_layout_source_dir}/${relative} VERBATIM)
  list(APPEND gui_layout_files ${output})
  list(APPEND gui_layout_archive_files ${output} ${relative})
endforeach()

# The pictures' words are drawn in the demo's face, IPA Gothic (Debian's fonts-ipafont-gothic).
find_file(QEL_FONT_IPA_GOTHIC ipag.ttf PATHS /usr/share/fonts/opentype/ipafont-gothic REQUIRED NO_DEFAULT_PATH)
file(GLOB gui_layout_pictures CONFIGURE_DEPENDS RELATIVE ${gui_layout_source_dir}/textures
  ${gui_layout_source_dir}/textures/*.txt)
foreach(description ${gui_layout_pictures})
  string(REGEX REPLACE "\\.txt$" ".png" picture ${description})
  set(output ${gui_layout_dir}/textures/${picture})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gui_layout_dir}/textures
    COMMAND image_writer --font ${QEL_FONT_IPA_GOTHIC} ${gui_layout_source_dir}/textures/${description} ${output}
    DEPENDS image_writer ${gui_layout_source_dir}/textures/${description} ${QEL_FONT_IPA_GOTHIC}
    COMMENT "Drawing the layout picture textures/${picture}" VERBATIM)
  list(APPEND gui_layout_files ${output})
  list(APPEND gui_layout_archive_files ${output} textures/${picture})
endforeach()

# The words of data/layouts/words.txt, a picture a language: each row's description written into
# gui_words/ (rewritten only when it changes), then drawn as textures/<label>_ja.png and _en.png.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${gui_layout_source_dir}/words.txt)
file(STRINGS ${gui_layout_source_dir}/words.txt gui_word_rows ENCODING UTF-8 REGEX "^[^#]")
set(gui_word_dir ${CMAKE_BINARY_DIR}/gui_words)
foreach(row ${gui_word_rows})
  string(REPLACE "|" ";" cells "${row}")
  list(LENGTH cells cell_count)
  if(NOT cell_count EQUAL 8)
    message(FATAL_ERROR "data/layouts/words.txt: a row needs 8 cells split at '|': ${row}")
  endif()
  list(GET cells 0 label)
  list(GET cells 1 width)
  list(GET cells 2 height)
  list(GET cells 3 size)
  list(GET cells 4 colour)
  list(GET cells 5 alignment)
  math(EXPR baseline "(${height} * 10 + ${size} * 7) / 20")
  if(alignment STREQUAL "left")
    set(x 0)
  elseif(alignment STREQUAL "center")
    math(EXPR x "${width} / 2")
  else()
    set(x ${width})
  endif()
  foreach(language ja en)
    if(language STREQUAL "ja")
      list(GET cells 6 words)
    else()
      list(GET cells 7 words)
    endif()
    set(description ${gui_word_dir}/${label}_${language}.txt)
    file(CONFIGURE OUTPUT ${description} CONTENT "size ${width} ${height}\ntext ${x} ${baseline} ${size} ${colour} ${alignment} ${words}\n")
    set(output ${gui_layout_dir}/textures/${label}_${language}.png)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${gui_layout_dir}/textures
      COMMAND image_writer --font ${QEL_FONT_IPA_GOTHIC} ${description} ${output}
      DEPENDS image_writer ${description} ${QEL_FONT_IPA_GOTHIC}
      COMMENT "Drawing the layout words textures/${label}_${language}.png" VERBATIM)
    list(APPEND gui_layout_files ${output})
    list(APPEND gui_layout_archive_files ${output} textures/${label}_${language}.png)
  endforeach()
endforeach()

add_executable(adv_msg_wnd_layout ${CMAKE_CURRENT_SOURCE_DIR}/tools/adv_msg_wnd_layout_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/adv_msg_wnd_layout.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tools/slot_screen_layout.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/dialog_layout.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tools/ingame_menu_layout.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/layout_xml.cpp)
target_link_libraries(adv_msg_wnd_layout PRIVATE qel_platform)
set(gui_layout_generated)
foreach(relative frame/adv_msg_wnd.xml layers/adv_msg_wnd_h.gut layers/adv_msg_wnd_v.gut
    frame/save.xml layers/save_h.gut layers/save_v.gut frame/load.xml layers/load_h.gut layers/load_v.gut
    frame/now_saving.xml layers/now_saving_h.gut layers/now_saving_v.gut
    frame/now_loading.xml layers/now_loading_h.gut layers/now_loading_v.gut
    frame/query_saving.xml layers/query_saving_h.gut layers/query_saving_v.gut
    frame/query_loading.xml layers/query_loading_h.gut layers/query_loading_v.gut
    frame/go_title.xml layers/go_title_h.gut layers/go_title_v.gut
    frame/main.xml layers/main_h.gut layers/main_v.gut frame/control.xml layers/control_h.gut layers/control_v.gut
    frame/backlog.xml layers/backlog_h.gut layers/backlog_v.gut frame/screen.xml layers/screen_h.gut layers/screen_v.gut)
  list(APPEND gui_layout_generated ${gui_layout_dir}/${relative})
  list(APPEND gui_layout_archive_files ${gui_layout_dir}/${relative} ${relative})
endforeach()
add_custom_command(OUTPUT ${gui_layout_generated}
  COMMAND adv_msg_wnd_layout ${gui_layout_dir}
  DEPENDS adv_msg_wnd_layout COMMENT "Writing the message window's and the slot screens' layouts" VERBATIM)
list(APPEND gui_layout_files ${gui_layout_generated})

add_custom_target(gui_layouts ALL DEPENDS ${gui_layout_files})
if(TARGET game_tests)
  add_dependencies(game_tests gui_layouts)
  qel_build_paths(game_tests GUI_LAYOUT_DIR "${gui_layout_dir}")
endif()
