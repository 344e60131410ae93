# What the install and the Debian package carry beside the program: the
# manual page, shell completion, a desktop entry with its icon, the
# package's copyright and changelog; and the package itself (cpack's DEB
# generator: cmake --build build --target package).

# The manual page is made from docs/volibex.1.md, the command line's
# reference, by go-md2man; the build adds the title line with the version.
find_program(GO_MD2MAN go-md2man REQUIRED)
add_custom_command(
  OUTPUT ${GEN}/volibex.1.gz
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/docs/volibex.1.md -DOUT=${GEN}/volibex.1
    -DVERSION=${PROJECT_VERSION} -DDATE=${VOLIBEX_RELEASE_DATE} -DGO_MD2MAN=${GO_MD2MAN}
    -P ${CMAKE_SOURCE_DIR}/cmake/manual_page.cmake
  COMMAND gzip -9nf ${GEN}/volibex.1
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/volibex.1.md ${CMAKE_SOURCE_DIR}/cmake/manual_page.cmake
  COMMENT "Writing the manual page")

configure_file(${CMAKE_SOURCE_DIR}/data/package/changelog.in ${GEN}/changelog @ONLY)
add_custom_command(
  OUTPUT ${GEN}/changelog.gz
  COMMAND gzip -9nc ${GEN}/changelog > ${GEN}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/data/package/changelog.in)

# The README's pictures and the icon, made by the program from the examples.
add_executable(volibex_crop_png tools/crop_png.cpp)
target_link_libraries(volibex_crop_png PRIVATE volibex_core)
add_custom_command(
  OUTPUT ${GEN}/pictures/volibex.png ${GEN}/pictures/scene.png ${GEN}/pictures/bounce.png ${GEN}/pictures/torus.png
  COMMAND ${CMAKE_COMMAND} -DVOLIBEX=$<TARGET_FILE:volibex> -DCROP=$<TARGET_FILE:volibex_crop_png>
    -DOUT=${GEN}/pictures -P ${CMAKE_SOURCE_DIR}/cmake/pictures.cmake
  DEPENDS volibex volibex_crop_png volibex_examples ${CMAKE_SOURCE_DIR}/cmake/pictures.cmake
  COMMENT "Making the pictures and the icon from the examples")
add_custom_target(volibex_package_files ALL
  DEPENDS ${GEN}/volibex.1.gz ${GEN}/changelog.gz ${GEN}/pictures/volibex.png)

install(FILES ${GEN}/volibex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/package/volibex.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME volibex)
install(FILES ${CMAKE_SOURCE_DIR}/data/package/volibex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${GEN}/pictures/volibex.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/192x192/apps)
install(FILES ${CMAKE_SOURCE_DIR}/data/package/copyright ${GEN}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/volibex)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME volibex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VOLIBEX 3D maintainers <maintainers@users.noreply.c-seed-22192e48.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated graphics compiler with a text-mode environment")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "VOLIBEX 3D compiles 3D objects and their motion, described as text in a
small line-oriented language, frame by frame into 320 x 200 pictures in 256
colours, stores them run-length compressed in video files, edits frames and
plays the videos back, in a keyboard-driven 80 x 50 text environment. A
headless command line checks, compiles and exports (GIF, PNG, MP4, WebM).")
# Dependencies come from the binaries (cmake/package_depends.cmake.in).
set(VOLIBEX_PACKAGE_MODULES $<TARGET_FILE:volibex_movie>)
if(VOLIBEX_WINDOW)
  list(APPEND VOLIBEX_PACKAGE_MODULES $<TARGET_FILE:volibex_window_module>)
endif()
set(PROGRAM $<TARGET_FILE:volibex>)
string(REPLACE ";" "\" \"" MODULES "\"${VOLIBEX_PACKAGE_MODULES}\"")
configure_file(${CMAKE_SOURCE_DIR}/cmake/package_depends.cmake.in ${CMAKE_BINARY_DIR}/package_depends.cmake.pre @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/package_depends.cmake INPUT ${CMAKE_BINARY_DIR}/package_depends.cmake.pre)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package_depends.cmake)
include(CPack)
