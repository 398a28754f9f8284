# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a fresh prefix and checks that the installed program
# has everything it needs: executables, resources, help pages, desktop entry,
# metainfo, icons, manual pages and licence; and that no path of the machine
# it was built on is inside the programs. Run by CTest with -DBUILD_DIR=... -DPREFIX=... -DSOURCE_DIR=...
# -DINSTRUMENTED=0|1 (1 for a sanitizer build, whose instrumentation names
# the source files in its reports by design, so the path check is skipped).
file(REMOVE_RECURSE "${PREFIX}")
# Stripped as a package would be: the debugging data names the sources by design.
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --strip
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/tessaro-studio
          share/tessaro-studio/tessaro/resources/icon.png
          share/tessaro-studio/tessaro/resources/banner.jpg
          share/applications/tessaro-studio.desktop
          share/metainfo/example.tessaro_studio.TessaroStudio.metainfo.xml
          share/icons/hicolor/scalable/apps/tessaro-studio.svg
          share/icons/hicolor/16x16/apps/tessaro-studio.png
          share/icons/hicolor/32x32/apps/tessaro-studio.png
          share/icons/hicolor/48x48/apps/tessaro-studio.png
          share/icons/hicolor/64x64/apps/tessaro-studio.png
          share/icons/hicolor/128x128/apps/tessaro-studio.png
          share/icons/hicolor/256x256/apps/tessaro-studio.png
          share/man/man1/tessaro-cli.1.gz
          share/man/man1/tessaro-studio.1.gz
          share/doc/tessaro-studio/copyright)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "missing after install: ${f}")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${PREFIX}/share/tessaro-studio/tessaro/help")
  message(FATAL_ERROR "missing after install: the help directory")
endif()
foreach(program bin/tessaro-studio bin/tessaro-cli)
  if(INSTRUMENTED)
    break()
  endif()
  file(STRINGS "${PREFIX}/${program}" found REGEX "${SOURCE_DIR}")
  if(found)
    message(FATAL_ERROR "${program} holds the source folder's path: ${found}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
