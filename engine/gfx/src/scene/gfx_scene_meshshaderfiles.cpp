/*
 * Lists the mesh shader program files, one table per pipeline stage. A name's position is its
 * shader number, and the selectors for mesh pipelines write these numbers as plain literals:
 * vertex 32 with pixel 20 is the box_simple pair. Inserting, removing or reordering a name
 * therefore means changing those literals too.
 */
#include "zu/gfx/meshshaderfiles.h"

namespace zu::gfx::scene {

// The compiler rejects a 43rd name, but one too few would compile, shift the names after the gap
// and leave a null at the end. Most families run plain, instancing, skin, both, but refraction has
// skin (23) before instancing (24), and the zprepass group starts with skin at 33.
const char* const kMeshVertexShaderFiles[42] = {
    "mesh.vso",
    "mesh_instancing.vso",
    "meshskin.vso",
    "meshskin_instancing.vso",
    "mesh_shadow.vso",
    "mesh_shadow_instancing.vso",
    "meshskin_shadow.vso",
    "meshskin_shadow_instancing.vso",
    "mesh_singleshadow.vso",
    "mesh_singleshadow_instancing.vso",
    "meshskin_singleshadow.vso",
    "meshskin_singleshadow_instancing.vso",
    "mesh_singleshadow_notexture.vso",
    "mesh_singleshadow_instancing_notexture.vso",
    "meshskin_singleshadow_notexture.vso",
    "meshskin_singleshadow_instancing_notexture.vso",
    "mesh_tessellation.vso",
    "mesh_tessellation_instancing.vso",
    "meshskin_tessellation.vso",
    "mesh_tessellation_shadow.vso",
    "mesh_tessellation_shadow_instancing.vso",
    "meshskin_tessellation_shadow.vso",
    "mesh_refraction.vso",
    "meshskin_refraction.vso",
    "mesh_refraction_instancing.vso",
    "mesh_movie.vso",
    "mesh_movie_instancing.vso",
    "mesh_coloronly.vso",
    "meshskin_coloronly.vso",
    "mesh_coloronly_opaque.vso",
    "meshskin_coloronly_opaque.vso",
    "mesh_occlusionquery.vso",
    "box_simple.vso",
    "meshskin_zprepass.vso",
    "mesh_instancing_zprepass.vso",
    "meshskin_instancing_zprepass.vso",
    "mesh_halflambert.vso",
    "meshskin_halflambert.vso",
    "mesh_decal.vso",
    "meshskin_decal.vso",
    "mesh_decal_zprepass.vso",
    "meshskin_decal_zprepass.vso",
};

// Families with cut-out variants run plain, alphatest, dither, so a selector adds 1 or 2 to the
// family's first number: the shadow family is 7, 8 and 9.
const char* const kMeshPixelShaderFiles[23] = {
    "mesh_decal.pso",
    "mesh_decal_alphatest.pso",
    "mesh_decal_dither.pso",
    "mesh_forward.pso",
    "mesh_zprepass.pso",
    "mesh_zprepass_alphatest.pso",
    "mesh_zprepass_dither.pso",
    "mesh_shadow.pso",
    "mesh_shadow_alphatest.pso",
    "mesh_shadow_dither.pso",
    "mesh_movie.pso",
    "mesh_refraction.pso",
    "mesh_coloronly.pso",
    "mesh_coloronly_opaque.pso",
    "mesh_coloronly_opaque_alphatest.pso",
    "mesh_coloronly_opaque_dither.pso",
    "mesh_coloronly_opaque_zprepass.pso",
    "mesh_coloronly_opaque_zprepass_alphatest.pso",
    "mesh_coloronly_opaque_zprepass_dither.pso",
    "mesh_occlusionquery.pso",
    "box_simple.pso",
    "mesh_halflambert.pso",
    "decallight_material.pso",
};

const char* const kMeshGeometryShaderFiles[1] = {"mesh_shadow.gso"};
const char* const kMeshHullShaderFiles[2] = {"mesh_tessellation.hso", "mesh_tessellation_shadow.hso"};
// Hull and domain numbers do not run in parallel: the tessellated shadow passes pair hull 1 with
// domain 2.
const char* const kMeshDomainShaderFiles[3] = {"mesh_tessellation.dso", "mesh_tessellation_shadow.dso",
                                               "mesh_tessellation_singleshadow.dso"};
// Ordered so that skin adds 1 and half adds 2: meshskin_blendshape_half.cso is at 1 + 2 = 3.
const char* const kMeshComputeShaderFiles[4] = {"mesh_blendshape.cso", "meshskin_blendshape.cso",
                                                "mesh_blendshape_half.cso", "meshskin_blendshape_half.cso"};

}  // namespace zu::gfx::scene
