# The desktop helper and icons in the application folder, and a portable archive of the folder.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/shell/desktop/kiwaro-desktop DESTINATION .)
get_property(icon_files GLOBAL PROPERTY KIWARO_ICON_FILES)
foreach(icon IN LISTS icon_files)
  # program_icon_48.png -> icons/kiwaro-48.png
  string(REGEX MATCH "([0-9]+)\\.png$" size "${icon}")
  install(FILES ${icon} DESTINATION icons RENAME kiwaro-${CMAKE_MATCH_1}.png)
endforeach()

# The list of the files installed into the application folder, relative to it, for an uninstall
# that takes away exactly those and leaves the family's own files. A reinstall adds to it, so a
# file an older version put there is still known. Declared after every other install rule, so
# that it runs last; the config files are laid by their own rule and are not listed.
install(CODE [[
  set(app "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(manifest "${app}/installed-files.txt")
  set(names "")
  if(EXISTS "${manifest}")
    file(STRINGS "${manifest}" names)
  endif()
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    file(RELATIVE_PATH name "${app}" "${file}")
    list(APPEND names "${name}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  list(JOIN names "
" text)
  file(WRITE "${manifest}" "${text}
")
]])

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
