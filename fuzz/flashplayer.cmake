kiwaro_fuzz(flashplayer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/flashplayer_fuzz.cpp LIBS kiwaro_flashplayer kiwaro_audio)
