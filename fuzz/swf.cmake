kiwaro_fuzz(swf SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/swf_fuzz.cpp LIBS kiwaro_swf)
