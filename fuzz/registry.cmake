kiwaro_fuzz(registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_fuzz.cpp LIBS kiwaro_com_core)
kiwaro_fuzz(library_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/library_file_fuzz.cpp LIBS kiwaro_com_core)
