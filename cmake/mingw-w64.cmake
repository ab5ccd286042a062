# Cross build for 64-bit Windows with the POSIX-thread MinGW compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)

# Boost and nlohmann are header-only: borrow them from the host through a folder
# that holds nothing else, so that no Linux header leaks into the Windows build.
set(LINTERA_CROSS_INCLUDE ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${LINTERA_CROSS_INCLUDE})
foreach(library boost nlohmann)
  if(NOT EXISTS ${LINTERA_CROSS_INCLUDE}/${library})
    file(CREATE_LINK /usr/include/${library} ${LINTERA_CROSS_INCLUDE}/${library} SYMBOLIC)
  endif()
endforeach()
include_directories(SYSTEM ${LINTERA_CROSS_INCLUDE})
