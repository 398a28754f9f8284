# SPDX-License-Identifier: GPL-3.0-or-later
# Finds the OpenCV 4 modules core, imgproc and imgcodecs as Debian's
# libopencv-{core,imgproc,imgcodecs}-dev install them (without the CMake
# package files that only the whole libopencv-dev ships), and defines the
# imported targets OpenCV::core, OpenCV::imgproc and OpenCV::imgcodecs.
find_path(OpenCVModules_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
set(_tessaro_cv_vars OpenCVModules_INCLUDE_DIR)
foreach(module core imgproc imgcodecs)
  find_library(OpenCVModules_${module}_LIBRARY NAMES opencv_${module})
  list(APPEND _tessaro_cv_vars OpenCVModules_${module}_LIBRARY)
endforeach()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVModules REQUIRED_VARS ${_tessaro_cv_vars})
if(OpenCVModules_FOUND)
  foreach(module core imgproc imgcodecs)
    if(NOT TARGET OpenCV::${module})
      add_library(OpenCV::${module} UNKNOWN IMPORTED)
      set_target_properties(OpenCV::${module} PROPERTIES
        IMPORTED_LOCATION "${OpenCVModules_${module}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${OpenCVModules_INCLUDE_DIR}")
    endif()
  endforeach()
endif()
