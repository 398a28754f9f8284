# SPDX-License-Identifier: GPL-3.0-or-later
# Every shared library the two programs link is named on the help page of
# third-party credits: a library added to the build without its credit (and
# its licence) fails here. Run by CTest with -DPROGRAMS=a;b -DPAGE=<source of
# the page>.
file(READ "${PAGE}" page)
# Library file name (its start) -> the name the page gives it.
set(credits
  "libopencv_=OpenCV" "libpodofo=PoDoFo" "libcairo=cairo" "libjpeg=libjpeg-turbo"
  "libpng=libpng" "libtiff=libtiff" "libwebp=libwebp" "libdeflate=libdeflate"
  "libheif=libheif" "liblcms2=Little CMS"
  "libz.=zlib" "libQt6=Qt 6" "libstdc++=GCC runtime" "libgcc_s=GCC runtime"
  "libc.=GNU C Library" "libm.=GNU C Library"
  # Qt's GUI module asks for OpenGL; a linker that keeps every library named
  # (clang's, without --as-needed) links it into the window.
  "libGLX=libglvnd" "libOpenGL=libglvnd" "libGL.=libglvnd" "libEGL=libglvnd")
foreach(program ${PROGRAMS})
  execute_process(COMMAND readelf -d "${program}" OUTPUT_VARIABLE dynamic
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${program}")
  endif()
  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
  foreach(entry ${needed})
    string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" lib "${entry}")
    set(name "")
    foreach(pair ${credits})
      string(REPLACE "=" ";" kv "${pair}")
      list(GET kv 0 prefix)
      list(GET kv 1 credit)
      string(FIND "${lib}" "${prefix}" at)
      if(at EQUAL 0)
        set(name "${credit}")
        break()
      endif()
    endforeach()
    if(name STREQUAL "")
      message(FATAL_ERROR "${program} links ${lib}, which the credits page does not know: "
                          "name it and its licence there, and add it to ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    string(FIND "${page}" "${name}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${program} links ${lib}, but the credits page does not name ${name}")
    endif()
  endforeach()
endforeach()
