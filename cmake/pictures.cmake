# The README's pictures and the icon, made by the program itself from the
# shipped examples: a fresh workspace, two compiles, exported frames and
# object previews. Run by the build (cmake -P) with VOLIBEX, CROP and OUT.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
function(volibex)
  execute_process(COMMAND ${VOLIBEX} ${ARGN} WORKING_DIRECTORY ${OUT}/ws RESULT_VARIABLE code
    OUTPUT_QUIET ERROR_VARIABLE error)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "volibex ${ARGN}: ${code} ${error}")
  endif()
endfunction()
execute_process(COMMAND ${VOLIBEX} init ${OUT}/ws OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
volibex(compile SCENE --quiet)
volibex(compile BOUNCE --quiet)
volibex(export VIDEO/SCENE.VDO ${OUT}/scene.png --frame 13 --scale 2)
volibex(export VIDEO/BOUNCE.VDO ${OUT}/bounce.png --frame 15 --scale 2)
volibex(preview TORUS -o ${OUT}/torus.png)
volibex(preview GLOBE -o ${OUT}/globe.png)
# The globe fills the middle of its preview: a square of 192 pixels holds
# all of it and none of the preview's frame or its name.
execute_process(COMMAND ${CROP} ${OUT}/globe.png 64 4 192 ${OUT}/volibex.png COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${OUT}/ws)
file(REMOVE ${OUT}/globe.png)
