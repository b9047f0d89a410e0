kiwaro_fuzz(long_shapes SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/long_shapes_fuzz.cpp LIBS kiwaro_flashplayer kiwaro_audio)
