# cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
# Installs the build under PREFIX and fails unless each installed file is there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(installed
    bin/tarvik
    bin/tarvik-cli
    share/applications/tarvik.desktop
    share/mime/packages/tarvik.xml
    share/icons/hicolor/scalable/apps/tarvik.svg
    share/icons/hicolor/scalable/apps/application-x-folder-scan-image.svg)
  if(NOT EXISTS ${PREFIX}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
