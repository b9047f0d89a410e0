kiwaro_fuzz(text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_fuzz.cpp LIBS kiwaro_text)
