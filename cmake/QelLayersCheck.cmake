# Checks the layers' includes: cmake -DSOURCE_DIR=<tree> -P QelLayersCheck.cmake
#
# The layers, lowest first: the platform layer (platform/, crypto/), the media library (mkmedia/), the
# engine (engine/, runtime/, spark/), the GUI layer (gui/), the framework (brisk/) and the game
# (game/). A source of a layer, its tests included, may include headers of its own layer and of the
# layers below it only. Headers are named from the project root or from a module's public include
# folder, so the first folder of a name says whose header it is; a name relative to the including
# file would hide that and is refused too. Every file under a public include folder must also have a
# path of its own: were the same path under the project root, the two names would reach each other's
# files.

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "QelLayersCheck.cmake needs -DSOURCE_DIR=<project root>")
endif()

# Folder, layer number and the layer's name in the report.
set(layer_folders platform crypto mkmedia engine runtime spark gui brisk game)
set(layer_of_platform 0)
set(layer_of_crypto 0)
set(layer_of_mkmedia 1)
set(layer_of_engine 2)
set(layer_of_runtime 2)
set(layer_of_spark 2)
set(layer_of_gui 3)
set(layer_of_brisk 4)
set(layer_of_game 5)
set(layer_names "the platform layer" "the media library" "the engine" "the GUI layer" "the framework" "the game")
# The first folder of a header named from a public include folder, and the module that owns it.
set(public_owner_zu engine)
set(public_owner_spfxengine spark)
set(public_owner_sprite_particles spark)
set(public_include_dirs
  engine/include runtime/tov/include brisk/include platform/include mkmedia/include crypto/include
  spark/spfxengine/include spark/sprite_particles/include)

set(faults)

foreach(dir IN LISTS public_include_dirs)
  file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}/${dir} ${SOURCE_DIR}/${dir}/*)
  foreach(header IN LISTS headers)
    if(EXISTS ${SOURCE_DIR}/${header})
      list(APPEND faults "${dir}/${header}: \"${header}\" would also name ${header} of the project root")
    endif()
  endforeach()
endforeach()

foreach(folder IN LISTS layer_folders)
  set(own_layer ${layer_of_${folder}})
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.h
    ${SOURCE_DIR}/${folder}/*.inc)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    get_filename_component(source_dir ${SOURCE_DIR}/${source} DIRECTORY)
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "include[ \t]*([\"<])([^\">]+)[\">]")
        continue()
      endif()
      set(quoted OFF)
      if(CMAKE_MATCH_1 STREQUAL "\"")
        set(quoted ON)
      endif()
      set(name ${CMAKE_MATCH_2})
      if(quoted AND (name MATCHES "^\\.\\.?/" OR EXISTS ${source_dir}/${name}))
        list(APPEND faults "${source}: \"${name}\" is named from the including file, not from the project root")
        continue()
      endif()
      if(NOT name MATCHES "^([^/]+)/")
        continue()
      endif()
      set(first ${CMAKE_MATCH_1})
      set(owner)
      if(DEFINED layer_of_${first})
        set(owner ${first})
      elseif(DEFINED public_owner_${first})
        set(owner ${public_owner_${first}})
      endif()
      if(NOT owner)
        continue()
      endif()
      set(their_layer ${layer_of_${owner}})
      if(their_layer GREATER own_layer)
        list(GET layer_names ${own_layer} own_name)
        list(GET layer_names ${their_layer} their_name)
        list(APPEND faults "${source}: \"${name}\" is a header of ${their_name}, above ${own_name}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  # One line a fault, as it stands (an error message would be wrapped).
  foreach(fault IN LISTS faults)
    message(NOTICE "${fault}")
  endforeach()
  list(LENGTH faults count)
  message(FATAL_ERROR "${count} faults in the layers' includes (above)")
endif()
