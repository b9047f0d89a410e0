kiwaro_fuzz(skin SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/skin_fuzz.cpp LIBS kiwaro_skin_bundle)
