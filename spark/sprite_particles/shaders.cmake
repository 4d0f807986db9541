# The sprite particle kit's shader library, built with the kit's objects (spark_objects).
#
# Shaders the device takes as code are compiled here from their HLSL family source, once per variant
# (the variant's switches as definitions), into SPIR-V headers. Shaders the device compiles itself
# are carried as source text; each of their variants is also compiled here once, so a source that
# stops compiling breaks the build, and the tests load that code.
set(sprite_shader_dir ${CMAKE_SOURCE_DIR}/spark/sprite_particles/src/shaders)
set(sprite_shader_out ${CMAKE_CURRENT_BINARY_DIR}/sprite_particles_shaders)
file(MAKE_DIRECTORY ${sprite_shader_out})

set(sprite_shader_headers)
set(sprite_shader_includes)

# sprite_particles_spirv(<variable> <family file> <stage> [<definition>...]): <variable>.spv.h with
# `const uint32_t <variable>[]`.
function(sprite_particles_spirv var file stage)
  set(out ${sprite_shader_out}/${var}.spv.h)
  set(define_args)
  foreach(define IN LISTS ARGN)
    list(APPEND define_args -D${define})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${QEL_GLSLANG_VALIDATOR} -D -V -fhlsl_functionality1 --hlsl-dx-position-w
            -e main -S ${stage} ${define_args} --vn ${var} -o ${out} ${sprite_shader_dir}/${file}
    DEPENDS ${sprite_shader_dir}/${file}
    COMMENT "Compiling sprite shader ${var}"
    VERBATIM)
  set(sprite_shader_headers ${sprite_shader_headers} ${out} PARENT_SCOPE)
  set(sprite_shader_includes "${sprite_shader_includes}#include \"${var}.spv.h\"\n" PARENT_SCOPE)
endfunction()

# Compiled code, by the device's identifiers.
set(compiled_entries)
foreach(j RANGE 0 30)
  sprite_particles_spirv(sprite_particle_step_${j} particle_step.cs.hlsl comp PARTICLE_STEP_FEATURES=${j})
  math(EXPR id "4 * ${j}")
  string(APPEND compiled_entries "    {${id}u, sprite_particle_step_${j}, sizeof sprite_particle_step_${j}},\n")
endforeach()
sprite_particles_spirv(sprite_builtin_vertex builtin.vs.hlsl vert)
string(APPEND compiled_entries "    {1u, sprite_builtin_vertex, sizeof sprite_builtin_vertex},\n")
set(family 0)
foreach(base 258 2 514 1026 1538)
  foreach(b 0 1)
    foreach(c 0 1)
      foreach(d 0 1)
        set(var sprite_builtin_pixel_${family}_${b}${c}${d})
        sprite_particles_spirv(${var} builtin.ps.hlsl frag BUILTIN_FAMILY=${family} BUILTIN_DITHER=${b}
                               BUILTIN_SQUARE_ALPHA=${c} BUILTIN_PREMULTIPLY=${d})
        math(EXPR id "${base} + ${b} * 2048 + ${c} * 4096 + ${d} * 8192")
        string(APPEND compiled_entries "    {${id}u, ${var}, sizeof ${var}},\n")
      endforeach()
    endforeach()
  endforeach()
  math(EXPR family "${family} + 1")
endforeach()

# The device-compiled variants, checked here (their code is for the tests only).
set(checked_entries)
foreach(mode 0 1 2 3)
  math(EXPR id "4 * ${mode}")
  sprite_particles_spirv(sprite_check_flipbook_uv_${mode} flipbook_uv.cs.hlsl comp FLIPBOOK_UV_MODE=${mode})
  string(APPEND checked_entries "    {${id}u, sprite_check_flipbook_uv_${mode}, sizeof sprite_check_flipbook_uv_${mode}},\n")
  math(EXPR id "64 * ${mode} + 2")
  sprite_particles_spirv(sprite_check_flipbook_geometry_${mode} flipbook.gs.hlsl geom FLIPBOOK_FACING=${mode})
  string(APPEND checked_entries
         "    {${id}u, sprite_check_flipbook_geometry_${mode}, sizeof sprite_check_flipbook_geometry_${mode}},\n")
endforeach()
sprite_particles_spirv(sprite_check_flipbook_vertex flipbook.vs.hlsl vert)
string(APPEND checked_entries "    {1u, sprite_check_flipbook_vertex, sizeof sprite_check_flipbook_vertex},\n")
sprite_particles_spirv(sprite_check_flipbook_pixel_0 flipbook.ps.hlsl frag FLIPBOOK_ALPHA_ONLY=0)
sprite_particles_spirv(sprite_check_flipbook_pixel_1 flipbook.ps.hlsl frag FLIPBOOK_ALPHA_ONLY=1)
string(APPEND checked_entries "    {3u, sprite_check_flipbook_pixel_0, sizeof sprite_check_flipbook_pixel_0},\n")
string(APPEND checked_entries "    {515u, sprite_check_flipbook_pixel_1, sizeof sprite_check_flipbook_pixel_1},\n")
sprite_particles_spirv(sprite_check_sprite_vertex sprite.vs.hlsl vert)
sprite_particles_spirv(sprite_check_sprite_pixel sprite.ps.hlsl frag)

# The family sources as text, for the device's compiler.
set(sprite_source_files flipbook_uv.cs.hlsl flipbook.vs.hlsl flipbook.gs.hlsl flipbook.ps.hlsl sprite.vs.hlsl
    sprite.ps.hlsl)
set(source_entries)
foreach(file IN LISTS sprite_source_files)
  string(MAKE_C_IDENTIFIER "sprite_source_${file}" var)
  set(out ${sprite_shader_out}/${var}.h)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${sprite_shader_dir}/${file} -DOUTPUT=${out} -DNAME=${var}
            -P ${CMAKE_SOURCE_DIR}/spark/sprite_particles/embed_text.cmake
    DEPENDS ${sprite_shader_dir}/${file} ${CMAKE_SOURCE_DIR}/spark/sprite_particles/embed_text.cmake
    COMMENT "Embedding sprite shader source ${file}"
    VERBATIM)
  list(APPEND sprite_shader_headers ${out})
  string(APPEND sprite_shader_includes "#include \"${var}.h\"\n")
endforeach()

file(GENERATE OUTPUT ${sprite_shader_out}/sprite_shader_tables.h CONTENT
"// Generated by spark/sprite_particles/shaders.cmake.
#pragma once
#include <cstddef>
#include <cstdint>
${sprite_shader_includes}
namespace sprite_particles::shader_tables {
struct CompiledEntry {
  uint32_t id;
  const uint32_t* code;
  size_t size;
};
// The compiled code the device asks for, by identifier.
inline const CompiledEntry kCompiled[] = {
${compiled_entries}};
// The device-compiled variants as this build compiled them, by source identifier.
inline const CompiledEntry kChecked[] = {
${checked_entries}};
// The sprite shader's two stages as this build compiled them.
inline const CompiledEntry kCheckedSprite[] = {
    {0u, sprite_check_sprite_vertex, sizeof sprite_check_sprite_vertex},
    {1u, sprite_check_sprite_pixel, sizeof sprite_check_sprite_pixel},
};
}  // namespace sprite_particles::shader_tables
")
target_sources(spark_objects PRIVATE ${sprite_shader_headers})
target_include_directories(spark_objects PUBLIC ${sprite_shader_out})
