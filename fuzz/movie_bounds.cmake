kiwaro_fuzz(movie_bounds SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/movie_bounds_fuzz.cpp LIBS kiwaro_flashplayer kiwaro_audio)
