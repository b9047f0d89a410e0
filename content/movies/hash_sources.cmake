# Writes a header with one hash of the movie compiler's sources (cmake -P): a finished movie in
# the content cache is reused only by a compiler built from the same sources.
string(REPLACE "|" ";" files "${FILES}")
set(all "")
foreach(f IN LISTS files)
  file(SHA256 ${f} h)
  string(APPEND all "${h}")
endforeach()
string(SHA256 hash "${all}")
file(CONFIGURE OUTPUT ${OUT} CONTENT "#define KIWARO_MOVIEC_SOURCE_HASH \"${hash}\"\n" @ONLY)
