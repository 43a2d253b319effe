# The Debian package (scripts/package.sh): the installed tree above, with its
# dependencies read from the shared libraries it links.
set(SIDELANE_PACKAGE_MAINTAINER "Sidelane maintainers <maintainers@sidelane.invalid>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sidelane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SIDELANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compare and merge text files and folders")
set(CPACK_PACKAGE_DESCRIPTION
  "Sidelane (侧览) shows what changed between two text files or two folders and\n"
  "merges changes into one version: side-by-side text comparison with\n"
  "character-level differences and ignore rules, three-way merge, folder\n"
  "comparison, large and binary file comparison and HTML reports over many\n"
  "folder pairs. It also works as git's difftool and mergetool.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE SIDELANE_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT SIDELANE_DEB_ARCH)
  set(SIDELANE_DEB_ARCH amd64)
endif()
set(CPACK_PACKAGE_FILE_NAME "sidelane_${PROJECT_VERSION}_${SIDELANE_DEB_ARCH}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${SIDELANE_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# open_path hands paths to the desktop's opener; the window icon is an SVG
# read through GdkPixbuf's SVG loader.
set(SIDELANE_PACKAGE_EXTRA_DEPENDS "xdg-utils, librsvg2-common")
# The interface speaks Chinese first; file content is drawn in DejaVu Sans
# Mono where the Windows and macOS faces are missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS git)

# The desktop program is a module embedded in the executable and loaded from
# memory, so CPack's own dpkg-shlibdeps run, which sees only installed files,
# would miss GTK, WebKitGTK and the indicator library. One run over the
# executable and the module together, when cpack starts, declares both.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cpack_project_config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/cpack_project_config.cmake.in @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/cpack_project_config.cmake
  INPUT ${CMAKE_CURRENT_BINARY_DIR}/cpack_project_config.cmake.in)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_project_config.cmake)

include(CPack)
