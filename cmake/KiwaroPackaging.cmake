# The desktop helper and icons in the application folder, and a portable archive of the folder.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/shell/desktop/kiwaro-desktop DESTINATION .)
get_property(icon_files GLOBAL PROPERTY KIWARO_ICON_FILES)
foreach(icon IN LISTS icon_files)
  # program_icon_48.png -> icons/kiwaro-48.png
  string(REGEX MATCH "([0-9]+)\\.png$" size "${icon}")
  install(FILES ${icon} DESTINATION icons RENAME kiwaro-${CMAKE_MATCH_1}.png)
endforeach()

# `cpack` (or `ninja package`) makes kiwaro-<version>-Linux.tar.gz: unpack it anywhere and run
# ./kiwaro-desktop install inside. The staged install registers nothing (DESTDIR is set).
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME kiwaro)
set(CPACK_PACKAGE_VENDOR "Kiwaro")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /kiwaro)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
