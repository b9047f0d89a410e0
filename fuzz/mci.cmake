kiwaro_fuzz(mci SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mci_fuzz.cpp LIBS kiwaro_mci)
kiwaro_fuzz(midi SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/midi_fuzz.cpp LIBS kiwaro_mci)
