# Cross build of the 32-bit Windows DLL with MinGW-w64 (Debian
# g++-mingw-w64-i686). The posix thread model compilers: their C++ runtime
# has std::mutex and std::condition_variable (GCC 12's win32 model has
# neither), and GoogleTest needs them too. The runtime, winpthreads
# included, is linked statically, so the DLL needs nothing beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tool's header-only libraries (CLI11, nlohmann-json, fmt) are the build
# machine's architecture-independent packages. The cross compiler sees them
# through a private prefix in the build tree that holds only those headers
# and package files, never /usr/include itself (the build machine's C
# library headers live there).
if(NOT CMAKE_IN_TRY_COMPILE AND CMAKE_BINARY_DIR)
  set(_fsx_headers_prefix ${CMAKE_BINARY_DIR}/mingw-header-only)
  file(MAKE_DIRECTORY ${_fsx_headers_prefix}/include ${_fsx_headers_prefix}/share/cmake)
  foreach(_fsx_dir CLI nlohmann fmt)
    if(EXISTS /usr/include/${_fsx_dir} AND NOT EXISTS ${_fsx_headers_prefix}/include/${_fsx_dir})
      file(CREATE_LINK /usr/include/${_fsx_dir} ${_fsx_headers_prefix}/include/${_fsx_dir} SYMBOLIC)
    endif()
  endforeach()
  # Copied, not linked: the package files find their prefix from where they lie.
  foreach(_fsx_pkg CLI11 nlohmann_json)
    if(EXISTS /usr/share/cmake/${_fsx_pkg})
      file(COPY /usr/share/cmake/${_fsx_pkg} DESTINATION ${_fsx_headers_prefix}/share/cmake)
    endif()
  endforeach()
  list(APPEND CMAKE_FIND_ROOT_PATH ${_fsx_headers_prefix})
endif()

# Programs carry the C++ runtime inside (the DLL's own link adds -static
# too), so a test, the host and the tool run with nothing beside them but
# framesift.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
