# kiwaro_publish_content(<target> <PREFIX> <manifest text> <outputs>...)
# Makes <target> build the outputs, writes the manifest at configure time, hands it to the program
# and publishes it as the GLOBAL properties KIWARO_<PREFIX>_MANIFEST and KIWARO_<PREFIX>_TARGET,
# so the tests of other modules can embed the same files.
function(kiwaro_publish_content target prefix manifest_text)
  add_custom_target(${target} ALL DEPENDS ${ARGN})
  string(TOLOWER ${prefix} lower)
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${lower}.manifest)
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${manifest_text}" @ONLY)
  kiwaro_program_resources(MANIFESTS ${manifest} DEPENDS ${target})
  set_property(GLOBAL PROPERTY KIWARO_${prefix}_MANIFEST ${manifest})
  set_property(GLOBAL PROPERTY KIWARO_${prefix}_TARGET ${target})
endfunction()
