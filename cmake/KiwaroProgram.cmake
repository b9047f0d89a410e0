# The program Mavelo, its embedded resources and the application folder it is installed into.

get_property(program_manifests GLOBAL PROPERTY KIWARO_PROGRAM_MANIFESTS)
get_property(program_resource_targets GLOBAL PROPERTY KIWARO_PROGRAM_RESOURCE_TARGETS)
get_property(program_libs GLOBAL PROPERTY KIWARO_PROGRAM_LIBS)

if(EXISTS ${PROJECT_SOURCE_DIR}/program/main.cpp)
  add_executable(mavelo WIN32 ${PROJECT_SOURCE_DIR}/program/main.cpp)
  target_include_directories(mavelo PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(mavelo PRIVATE ${program_libs})
  kiwaro_warnings(mavelo)
  kiwaro_embed_resources(mavelo MANIFESTS ${program_manifests} DEPENDS ${program_resource_targets})
  kiwaro_install_replacing(mavelo)
endif()

# A program-resources library for tests that need the program's own resources.
add_library(kiwaro_program_resources_for_tests INTERFACE)
set_property(GLOBAL PROPERTY KIWARO_PROGRAM_MANIFESTS_RESOLVED ${program_manifests})

# The config folder and its list files are laid only when missing: a reinstall keeps a parent's edits.
install(CODE "
  set(app \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${app}/config\")
  foreach(n 1 2 3 4 5 6)
    set(dest \"\${app}/config/qmt0\${n}.ini\")
    if(NOT EXISTS \"\${dest}\")
      file(COPY_FILE \"${PROJECT_SOURCE_DIR}/config/qmt0\${n}.ini\" \"\${dest}\")
      message(STATUS \"Installing: \${dest}\")
    else()
      message(STATUS \"Keeping: \${dest}\")
    endif()
  endforeach()
")
