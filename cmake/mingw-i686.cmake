# Release build: the 32-bit Windows programs that ship. They compute with
# SSE2, as the 64-bit test build does; without the straight-line vectorizer,
# which here raises the alignment of a shared inline object in one file only
# (docs/build.md).
set(QOR_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QOR_ARCH_OPTIONS -msse2 -mfpmath=sse -fno-tree-slp-vectorize)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
