# Cross-compiles for x86_64 Windows with mingw-w64's win32-thread compilers (the product).
set(QUILLMOOR_MINGW_ARCH x86_64)
set(QUILLMOOR_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
