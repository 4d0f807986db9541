# The scene viewer tov_view: a program over libtov.so and the platform's window, its scene-file reader
# (a library of its own, which the viewer's rows and fuzz driver link too) and its sky scene in
# bin/view/: the baker's sky sources baked there with their ".dds" textures, the lens images, the
# evening sky's image-based light, and the scene file and camera preset of data/view/. Included by engine/CMakeLists.txt once the baker and the test binaries
# are defined.
set(view_tool_dir ${CMAKE_SOURCE_DIR}/runtime/tov/tools/view)
set(view_data_dir ${CMAKE_BINARY_DIR}/bin/view)

add_library(tov_view_scene STATIC ${view_tool_dir}/view_scene.cpp)

set(view_scene_files)
foreach(model sky_craft sky_ground)
  set(baked ${view_data_dir}/${model}.fbx.scn)
  add_custom_command(OUTPUT ${baked}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${view_data_dir}
    COMMAND qel_scenebake ${qel_baked_scenes_dir}/src/${model}.obj ${baked}
    DEPENDS qel_scenebake ${qel_scene_sources} COMMENT "Baking the viewer's ${model}" VERBATIM)
  list(APPEND view_scene_files ${baked})
endforeach()
# The lens images the deferred pass reads from every workspace.
set(view_lens_images ${view_data_dir}/bokehshapes/bokehshape00.dds ${view_data_dir}/bokehshapes/bokehshape00.dds.txb
  ${view_data_dir}/lensdirt/lensdirt00.dds ${view_data_dir}/lensdirt/lensdirt00.dds.txb)
add_custom_command(OUTPUT ${view_lens_images}
  COMMAND qel_scenebake --lens-images ${view_data_dir}
  DEPENDS qel_scenebake COMMENT "Writing the viewer's lens images" VERBATIM)
list(APPEND view_scene_files ${view_lens_images})
# The evening sky the preset names ("iblTextureName: evening"): the image-based light set's list, its
# description and its two cube maps.
set(view_evening_sky ${view_data_dir}/envmaps/envmaps.conf ${view_data_dir}/envmaps/evening.zuibl
  ${view_data_dir}/envmaps/evening_rad.txb ${view_data_dir}/envmaps/evening_irr.txb)
add_custom_command(OUTPUT ${view_evening_sky}
  COMMAND qel_scenebake --evening-sky ${view_data_dir}
  DEPENDS qel_scenebake COMMENT "Writing the viewer's evening sky" VERBATIM)
list(APPEND view_scene_files ${view_evening_sky})
foreach(file sky3d.scene.json presets/sky3d.yaml)
  add_custom_command(OUTPUT ${view_data_dir}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/view/${file} ${view_data_dir}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/view/${file} VERBATIM)
  list(APPEND view_scene_files ${view_data_dir}/${file})
endforeach()
add_custom_target(tov_view_data DEPENDS ${view_scene_files})

add_executable(tov_view ${view_tool_dir}/tov_view.cpp)
target_link_libraries(tov_view PRIVATE tov qel_platform_gpu qel_platform tov_view_scene)
if(QEL_RUN_DATA)
  add_dependencies(tov_view tov_view_data)
endif()
# The viewer's tests start it: in a sanitizer build it carries the tests' sanitizer settings (the GL
# driver kept loaded, its own frames left unchecked).
if(QEL_SANITIZE OR QEL_SANITIZE_THREAD)
  target_sources(tov_view PRIVATE ${PROJECT_SOURCE_DIR}/platform/tests/sanitizer/sanitizer_support.cpp)
  target_link_libraries(tov_view PRIVATE ${CMAKE_DL_LIBS})
endif()

if(TARGET tov_tests)
  target_link_libraries(tov_tests PRIVATE tov_view_scene)
  add_dependencies(tov_tests tov_view)
  # The library the rows load into the viewer to make its built-in cube maps from the RGBA16F images.
  add_library(tov_view_rgba16f_cubemaps SHARED
    ${CMAKE_SOURCE_DIR}/runtime/tov/tests/view_preload/view_rgba16f_cubemaps.cpp)
  target_link_libraries(tov_view_rgba16f_cubemaps PRIVATE tov)
  add_dependencies(tov_tests tov_view_rgba16f_cubemaps)
  # The one that makes the viewer's window and instance half as wide and high, for the rows whose
  # point is not the picture's size.
  add_library(tov_view_half_window SHARED ${CMAKE_SOURCE_DIR}/runtime/tov/tests/view_preload/view_half_window.cpp)
  target_link_libraries(tov_view_half_window PRIVATE tov ${CMAKE_DL_LIBS})
  add_dependencies(tov_tests tov_view_half_window)
  qel_build_paths(tov_tests QEL_VIEW_PROGRAM "${CMAKE_BINARY_DIR}/bin/tov_view" QEL_VIEW_DATA_DIR "${view_data_dir}"
    QEL_VIEW_RGBA16F_CUBEMAPS "$<TARGET_FILE:tov_view_rgba16f_cubemaps>"
    QEL_VIEW_HALF_WINDOW "$<TARGET_FILE:tov_view_half_window>")
  # The rows that run the viewer longest on two cores, started first: seconds, the larger of a row's
  # CPU seconds (its process tree's) and its time in a run on a loaded machine. The sky scene's first
  # frame at full size and its 1st and 31st in the half-size window, the camera jack's two runs of 31
  # frames there (their frames on the GL driver's one thread outlast the drag), the damaged copies,
  # and the one that drives a running viewer's debug listener (in the half-size window too).
  qel_long_tests(tov_tests
    ViewerProgram.TheSkySceneMatchesItsReferenceAndTheCraftTurns 26
    ViewerProgram.UnderXvfbAnAltDragTurnsTheCameraJackAndEscapeEndsIt 25
    ViewerProgram.DamagedCopiesOfTheSkySceneDrawOrAreLeftOutWithALine 12
    ViewerProgram.TheShippedSceneLoadsWholeWithNoLineOfTheViewersOwn 7
    ViewerProgram.InARealWindowUnderXvfbTheSkySceneIsTheSame 6
    ViewerProgram.CurlListsTheNodesPausesAndStepsOneFrame 5)
  # The rows whose viewer opens its window and draws.
  qel_window_tests(tov_tests
    ViewerProgram.AModelThatFailsIsLeftOutWithOneLineAndTheRestDraws
    ViewerProgram.ADamagedTextureIsNamedAndTheStatusSaysSo
    ViewerProgram.DamagedCopiesOfTheSkySceneDrawOrAreLeftOutWithALine
    ViewerProgram.TheShippedSceneLoadsWholeWithNoLineOfTheViewersOwn
    ViewerProgram.SigtermEndsARunningViewerWithNothingWritten
    ViewerProgram.TheSkySceneMatchesItsReferenceAndTheCraftTurns
    ViewerProgram.InARealWindowUnderXvfbTheSkySceneIsTheSame
    ViewerProgram.UnderXvfbAnAltDragTurnsTheCameraJackAndEscapeEndsIt
    ViewerProgram.CurlListsTheNodesPausesAndStepsOneFrame)
endif()
# The scene-file reader's fuzz driver (`viewscene_fuzz [seconds=60] [seed]`, run 2 s by CTest), one of
# the engine's fuzz drivers, links the reader.
if(TARGET viewscene_fuzz)
  target_link_libraries(viewscene_fuzz PRIVATE tov_view_scene)
endif()
