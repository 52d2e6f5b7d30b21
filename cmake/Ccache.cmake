# ccache keeps CI and repeated local builds fast. Precompiled headers need
# the sloppiness settings below, or every PCH user is a cache miss. With
# debug info ccache hashes the working folder unless told not to, and then
# a second clone of the tree would miss on every file.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
      "CCACHE_NOHASHDIR=true"
      ${CCACHE_PROGRAM})
endif()
