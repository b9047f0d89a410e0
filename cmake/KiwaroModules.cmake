# Shared build helpers: warnings, libraries, tests and embedded resources.

function(kiwaro_warnings target)
  if(KIWARO_FUZZ)
    return()  # clang's warnings differ; the fuzz build is not where warnings are enforced
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers
    # GCC 12 reports std::optional<QString> moves as maybe-uninitialized (a known false positive).
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
endfunction()

# kiwaro_library(name SOURCES ... [PUBLIC libs...] [PRIVATE libs...])
# Headers are included from the source root: #include "platform/resources/resources.h".
function(kiwaro_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
  kiwaro_warnings(${name})
endfunction()

# Test programs are built for a quick build rather than for speed: their own code is light, the
# libraries they test keep the project's optimisation.
function(kiwaro_test_compile_settings target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
  # Every test program sees the same Qt modules, so one precompiled header (gtest, gmock, Qt
  # Widgets and Network) fits them all. Qt Test stays out of it: it defines each program's own
  # folders, and a header compiled with other values is refused.
  target_link_libraries(${target} PRIVATE Qt6::Widgets Qt6::Network)
endfunction()

# kiwaro_test(name SOURCES ... [LIBS ...] [MANIFESTS ...] [ENV ...])
# Every test program runs offscreen and embeds its own resource table (empty unless MANIFESTS).
function(kiwaro_test name)
  if(NOT KIWARO_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;MANIFESTS;ENV;DEPENDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  kiwaro_warnings(${name})
  kiwaro_test_compile_settings(${name})
  # A program's test files compile together, a few to a file: the shared header is loaded and
  # gtest's and Qt's templates are made once for them, which halves the tests' build. The files
  # are then included, and GCC takes the fixtures in their unnamed namespaces for a header's.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  target_link_libraries(${name} PRIVATE Qt6::Test)
  if(TARGET kiwaro_test_headers)
    target_precompile_headers(${name} REUSE_FROM kiwaro_test_headers)
    # Loading the header costs more than the moc and resource files read without it.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  kiwaro_embed_resources(${name} MANIFESTS ${A_MANIFESTS} DEPENDS ${A_DEPENDS})
  # The environment travels through the emulator property: gtest_discover_tests runs both the
  # discovery and every test through it, and a list in PROPERTIES ENVIRONMENT would be split.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;QT_QPA_PLATFORM=offscreen;KIWARO_SOURCE_DIR=${PROJECT_SOURCE_DIR};KIWARO_BUILD_DIR=${PROJECT_BINARY_DIR};${A_ENV}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES RESOURCE_GROUPS cores:1)
endfunction()

# Tests that keep a core busy take one of the "cores" that `kiwaro test` hands ctest (as many as
# the machine has); the end-to-end runs, which mostly wait for a screen, take "screens" instead and
# run beside them. A plain `ctest -j N` ignores both and runs N tests at a time.
function(kiwaro_test_uses_a_core)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS cores:1)
endfunction()

# kiwaro_embed_resources(target MANIFESTS m1 m2 ... [DEPENDS targets...])
# A manifest holds lines "TYPE ID file" (file relative to the manifest, or absolute; '#' starts a
# comment). The blobs are linked into the target with .incbin under local symbols, and the table
# that indexes them is hidden, so every module (program, pack, test) sees only its own.
# Manifests must exist when CMake configures; the files they name may be built later.
function(kiwaro_embed_resources target)
  cmake_parse_arguments(A "" "" "MANIFESTS;DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(blobs "")
  set(defs "")
  set(rows "")
  set(n 0)
  foreach(manifest IN LISTS A_MANIFESTS)
    get_filename_component(mdir ${manifest} DIRECTORY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
    file(STRINGS ${manifest} lines ENCODING UTF-8)
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(line STREQUAL "" OR line MATCHES "^#")
        continue()
      endif()
      string(REGEX MATCH "^([A-Za-z]+)[ \t]+(-?[0-9]+)[ \t]+(.+)$" ok "${line}")
      if(NOT ok)
        message(FATAL_ERROR "${manifest}: bad line '${line}'")
      endif()
      set(rtype ${CMAKE_MATCH_1})
      set(rid ${CMAKE_MATCH_2})
      set(rfile ${CMAKE_MATCH_3})
      if(NOT IS_ABSOLUTE ${rfile})
        set(rfile ${mdir}/${rfile})
      endif()
      list(APPEND blobs ${rfile})
      string(APPEND defs "__asm__(\".section .rodata\\n.balign 16\\nkwr_${n}:\\n.incbin \\\"${rfile}\\\"\\nkwr_${n}_end:\\n.byte 0\\n.previous\\n\");\n")
      string(APPEND defs "extern \"C\" const unsigned char kwr_${n}[], kwr_${n}_end[];\n")
      string(APPEND rows "  {\"${rtype}\", ${rid}, kwr_${n}, kwr_${n}_end},\n")
      math(EXPR n "${n} + 1")
    endforeach()
  endforeach()
  set(text "// Generated by kiwaro_embed_resources for ${target}; do not edit.\n#include \"platform/resources/table.h\"\n\n${defs}\n")
  if(n EQUAL 0)
    string(APPEND text "extern \"C\" KIWARO_RESOURCE_TABLE_VISIBILITY const kiwaro::resources::Entry kiwaro_resource_table[1] = {{nullptr, 0, nullptr, nullptr}};\n")
  else()
    string(APPEND text "extern \"C\" KIWARO_RESOURCE_TABLE_VISIBILITY const kiwaro::resources::Entry kiwaro_resource_table[${n}] = {\n${rows}};\n")
  endif()
  string(APPEND text "extern \"C\" KIWARO_RESOURCE_TABLE_VISIBILITY const int kiwaro_resource_count = ${n};\n")
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS "${blobs}" SKIP_AUTOMOC ON SKIP_PRECOMPILE_HEADERS ON)
  target_link_libraries(${target} PRIVATE kiwaro_resources)
  if(A_DEPENDS)
    add_dependencies(${target} ${A_DEPENDS})
  endif()
endfunction()

# Content folders hand the program their manifests (and the targets that make the files).
function(kiwaro_program_resources)
  cmake_parse_arguments(A "" "" "MANIFESTS;DEPENDS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KIWARO_PROGRAM_MANIFESTS ${A_MANIFESTS})
  set_property(GLOBAL APPEND PROPERTY KIWARO_PROGRAM_RESOURCE_TARGETS ${A_DEPENDS})
endfunction()

# Window and system libraries that the program links.
function(kiwaro_program_libraries)
  set_property(GLOBAL APPEND PROPERTY KIWARO_PROGRAM_LIBS ${ARGN})
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt, in name order;
# FIRST names folders added before the rest, in the order given.
function(kiwaro_add_subfolders)
  cmake_parse_arguments(A "" "" "FIRST" ${ARGN})
  foreach(name IN LISTS A_FIRST)
    add_subdirectory(${name})
  endforeach()
  file(GLOB paths LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT paths)
  foreach(path IN LISTS paths)
    get_filename_component(name ${path} NAME)
    if(IS_DIRECTORY ${path} AND EXISTS ${path}/CMakeLists.txt AND NOT name IN_LIST A_FIRST)
      add_subdirectory(${name})
    endif()
  endforeach()
endfunction()

# kiwaro_modules_beside(target): the program's own modules (the ad browser and the sound device)
# laid into the folder of the program `target`, as an install lays them into the application
# folder: a program loads them from its own folder and nowhere else. Each copy is written under
# a new name and renamed over the old one, so a program still running keeps its loaded module.
function(kiwaro_modules_beside target)
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  string(MAKE_C_IDENTIFIER "modules_in_${dir}" laid)
  if(NOT TARGET ${laid})
    set(outputs "")
    foreach(module kiwaro_ad_browser kiwaro_sound_device)
      string(REPLACE "_" "-" file "${module}.so")
      add_custom_command(OUTPUT ${dir}/${file}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${module}> ${dir}/${file}.new
        COMMAND ${CMAKE_COMMAND} -E rename ${dir}/${file}.new ${dir}/${file}
        DEPENDS ${module}
        COMMENT "Laying ${file} beside the programs in ${dir}")
      list(APPEND outputs ${dir}/${file})
    endforeach()
    add_custom_target(${laid} DEPENDS ${outputs})
  endif()
  add_dependencies(${target} ${laid})
endfunction()

# kiwaro_install_replacing(targets...): installs each program or library into the application
# folder under a new name, then renames it over the old file. A program still running keeps the
# file it has loaded, and one starting meanwhile finds the old file or the new one whole, never
# one half written. The list of installed files names the final file.
function(kiwaro_install_replacing)
  foreach(target IN LISTS ARGN)
    # The installed file is the built one as it stands: it finds its neighbours by $ORIGIN.
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
    get_target_property(type ${target} TYPE)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    if(NOT type STREQUAL "EXECUTABLE")
      get_target_property(prefix ${target} PREFIX)
      if(prefix STREQUAL "prefix-NOTFOUND")
        set(prefix lib)
      endif()
      set(name ${prefix}${name}.so)
    endif()
    install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION . RENAME ${name}.kiwaro-new)
    install(CODE "
      set(app \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
      file(RENAME \"\${app}/${name}.kiwaro-new\" \"\${app}/${name}\")
      list(TRANSFORM CMAKE_INSTALL_MANIFEST_FILES REPLACE \"/${name}[.]kiwaro-new\$\" \"/${name}\")
    ")
  endforeach()
endfunction()
