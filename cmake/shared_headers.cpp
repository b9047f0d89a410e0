// The libraries' shared precompiled header is made for this file (see KiwaroModules.cmake).
