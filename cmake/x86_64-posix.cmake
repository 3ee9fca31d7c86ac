# Cross-compiles for x86_64 Windows with mingw-w64's posix-thread compilers (the tests).
set(QUILLMOOR_MINGW_ARCH x86_64)
set(QUILLMOOR_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
