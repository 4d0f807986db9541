# Build-time HLSL compilation.
#
# qel_add_hlsl_shaders(<target> [ENTRY <function>] SHADERS <file>...)
#
# Each file is named <name>.<stage>.hlsl, stage one of vs, ps, gs, hs, ds, cs, and keeps the
# Direct3D register numbers. glslangValidator's HLSL front end compiles it to SPIR-V (with the
# semantic names of vertex inputs kept) into a generated header <name>_<stage>.spv.h that holds
# `const uint32_t <name>_<stage>[]`; <target> gets those headers' folder on its include path and
# rebuilds when a shader changes. The entry point defaults to `main`.
find_program(QEL_GLSLANG_VALIDATOR glslangValidator REQUIRED)

function(qel_add_hlsl_shaders target)
  cmake_parse_arguments(ARG "" "ENTRY" "SHADERS" ${ARGN})
  if(NOT ARG_ENTRY)
    set(ARG_ENTRY main)
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_shaders)
  file(MAKE_DIRECTORY ${out_dir})
  set(stage_vs vert)
  set(stage_ps frag)
  set(stage_gs geom)
  set(stage_hs tesc)
  set(stage_ds tese)
  set(stage_cs comp)
  set(outputs)
  foreach(src IN LISTS ARG_SHADERS)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(file ${src} NAME)
    if(NOT file MATCHES "^(.+)\\.(vs|ps|gs|hs|ds|cs)\\.hlsl$")
      message(FATAL_ERROR "qel_add_hlsl_shaders: ${file} is not named <name>.<vs|ps|gs|hs|ds|cs>.hlsl")
    endif()
    set(stage ${CMAKE_MATCH_2})
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}_${stage}" var)
    set(out ${out_dir}/${var}.spv.h)
    add_custom_command(OUTPUT ${out}
      COMMAND ${QEL_GLSLANG_VALIDATOR} -D -V -fhlsl_functionality1 --hlsl-dx-position-w
              -e ${ARG_ENTRY} -S ${stage_${stage}} --vn ${var} -o ${out} ${abs}
      DEPENDS ${abs}
      COMMENT "Compiling HLSL ${file}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()

# qel_add_builtin_shaders(SHADERS <file>... [DEPENDS <file>...])
#
# Adds shaders to the engine's built-in shader table. Each file is named after its table entry plus
# .hlsl (box.vso.hlsl is the entry "box.vso"); the extension names the stage: vso vertex, pso pixel,
# gso geometry, hso hull, dso domain, cso compute. Sources compile as qel_add_hlsl_shaders compiles
# them; pixel shaders are then wrapped into shader packs. DEPENDS names the files they include.
function(qel_add_builtin_shaders)
  cmake_parse_arguments(ARG "" "" "SHADERS;DEPENDS" ${ARGN})
  foreach(src IN LISTS ARG_SHADERS)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(file ${abs} NAME)
    string(REGEX REPLACE "\\.hlsl$" "" name ${file})
    qel_add_builtin_shader(NAME ${name} SOURCE ${abs} DEPENDS ${ARG_DEPENDS})
  endforeach()
endfunction()

# qel_add_builtin_shader(NAME <entry> SOURCE <file> [DEFINES <name>[=<value>]...] [DEPENDS <file>...])
#
# Adds one entry compiled from a source that may serve several entries (a family of variants), with
# the given preprocessor definitions; DEPENDS names the files the source includes. The entry's
# extension names the stage as above.
function(qel_add_builtin_shader)
  cmake_parse_arguments(ARG "" "NAME;SOURCE" "DEFINES;DEPENDS" ${ARGN})
  get_filename_component(abs ${ARG_SOURCE} ABSOLUTE)
  set_property(GLOBAL APPEND PROPERTY QEL_BUILTIN_SHADERS ${ARG_NAME})
  set_property(GLOBAL PROPERTY QEL_BUILTIN_SHADER_SOURCE_${ARG_NAME} ${abs})
  set_property(GLOBAL PROPERTY QEL_BUILTIN_SHADER_DEFINES_${ARG_NAME} "${ARG_DEFINES}")
  set(depends)
  foreach(file IN LISTS ARG_DEPENDS)
    get_filename_component(dep ${file} ABSOLUTE)
    list(APPEND depends ${dep})
  endforeach()
  set_property(GLOBAL PROPERTY QEL_BUILTIN_SHADER_DEPENDS_${ARG_NAME} "${depends}")
endfunction()

# qel_builtin_shader_table(<object library> TOOL <target>)
#
# Makes the object library holding the table of every shader added so far. The tool target packs
# pixel shaders ("pack <in.spv> <out>") and writes the table source ("table <out.cpp> <name> <file>...").
function(qel_builtin_shader_table target)
  cmake_parse_arguments(ARG "" "TOOL" "" ${ARGN})
  get_property(shaders GLOBAL PROPERTY QEL_BUILTIN_SHADERS)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  file(MAKE_DIRECTORY ${out_dir})
  set(stage_vso vert)
  set(stage_pso frag)
  set(stage_gso geom)
  set(stage_hso tesc)
  set(stage_dso tese)
  set(stage_cso comp)
  set(table_args)
  set(entries)
  foreach(name IN LISTS shaders)
    get_property(abs GLOBAL PROPERTY QEL_BUILTIN_SHADER_SOURCE_${name})
    get_property(defines GLOBAL PROPERTY QEL_BUILTIN_SHADER_DEFINES_${name})
    get_property(depends GLOBAL PROPERTY QEL_BUILTIN_SHADER_DEPENDS_${name})
    if(NOT name MATCHES "^(.+)\\.(vso|pso|gso|hso|dso|cso)$")
      message(FATAL_ERROR "qel_add_builtin_shader: ${name} is not named <name>.<vso|pso|gso|hso|dso|cso>")
    endif()
    set(ext ${CMAKE_MATCH_2})
    set(define_args)
    foreach(define IN LISTS defines)
      list(APPEND define_args -D${define})
    endforeach()
    set(spv ${out_dir}/${name}.spv)
    add_custom_command(OUTPUT ${spv}
      COMMAND ${QEL_GLSLANG_VALIDATOR} -D -V -fhlsl_functionality1 --hlsl-dx-position-w
              -e main -S ${stage_${ext}} ${define_args} -o ${spv} ${abs}
      DEPENDS ${abs} ${depends}
      COMMENT "Compiling built-in shader ${name}"
      VERBATIM)
    set(entry ${spv})
    if(ext STREQUAL "pso")
      set(entry ${out_dir}/${name})
      add_custom_command(OUTPUT ${entry}
        COMMAND ${ARG_TOOL} pack ${spv} ${entry}
        DEPENDS ${ARG_TOOL} ${spv}
        COMMENT "Packing built-in shader ${name}"
        VERBATIM)
    endif()
    list(APPEND table_args ${name} ${entry})
    list(APPEND entries ${entry})
  endforeach()
  set(source ${out_dir}/builtin_shader_table.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${ARG_TOOL} table ${source} ${table_args}
    DEPENDS ${ARG_TOOL} ${entries}
    COMMENT "Writing the built-in shader table"
    VERBATIM)
  add_library(${target} OBJECT ${source})
endfunction()
