kiwaro_fuzz(page_view SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/page_view_fuzz.cpp LIBS kiwaro_web)
