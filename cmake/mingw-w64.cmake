# Shared part of the four mingw-w64 toolchain files. The including file sets
# QUILLMOOR_MINGW_ARCH (i686 or x86_64) and QUILLMOOR_MINGW_THREADS (win32 or posix) first.
#
# The win32 thread model is the one for the product: its runtime imports nothing newer than
# Windows 2000. The posix model brings winpthreads, which the tests need for std::mutex.

set(CMAKE_SYSTEM_NAME Windows)
if(QUILLMOOR_MINGW_ARCH STREQUAL "i686")
    set(CMAKE_SYSTEM_PROCESSOR x86)
else()
    set(CMAKE_SYSTEM_PROCESSOR AMD64)
endif()

set(_qm_triplet ${QUILLMOOR_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER   ${_qm_triplet}-gcc-${QUILLMOOR_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${_qm_triplet}-g++-${QUILLMOOR_MINGW_THREADS})
set(CMAKE_RC_COMPILER  ${_qm_triplet}-windres)

# Headers and libraries come only from the cross sysroot; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_qm_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest (and try_run) start every Windows program through Wine.
get_filename_component(_qm_repo "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_qm_repo}/scripts/wine-run")
