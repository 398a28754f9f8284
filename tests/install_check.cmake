# Installs the build into a fresh prefix and checks that the installed program
# has everything it needs: executables, resources, help pages, desktop entry
# and icon; and that no path of the machine it was built on is inside the
# programs. Run by CTest with -DBUILD_DIR=... -DPREFIX=... -DSOURCE_DIR=...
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
          share/icons/hicolor/256x256/apps/tessaro-studio.png)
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
