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
