kiwaro_fuzz(wave SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wave_fuzz.cpp LIBS kiwaro_audio)
