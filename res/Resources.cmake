# The program's resources: version information, icons and the desktop files.
#   tarvik_version                "res/VersionInfo.h": name, version and
#                                 description for the code
#   tarvik_add_resources(TARGET)  the icons as ":/icons/<id>.svg" and the
#                                 desktop files as ":/desktop/..." in TARGET
# A resource listed in a static library is dropped by the linker: add it to
# each program (and test program) that reads it.

set(TARVIK_FILE_DESCRIPTION "Копирование измененных файлов")
set(TARVIK_RES ${CMAKE_CURRENT_LIST_DIR})
set(TARVIK_RES_BINARY ${PROJECT_BINARY_DIR}/res)

configure_file(${TARVIK_RES}/VersionInfo.h.in ${TARVIK_RES_BINARY}/VersionInfo.h @ONLY)
add_library(tarvik_version INTERFACE)
target_include_directories(tarvik_version INTERFACE ${PROJECT_BINARY_DIR})

# The desktop entry twice: the one the program writes at start keeps a marker
# for its own path; the installed one starts the program found on PATH.
set(TARVIK_EXEC "@TARVIK_EXEC@")
configure_file(${TARVIK_RES}/desktop/tarvik.desktop.in ${TARVIK_RES_BINARY}/desktop/tarvik.desktop.in @ONLY)
set(TARVIK_EXEC "tarvik %f")
configure_file(${TARVIK_RES}/desktop/tarvik.desktop.in ${TARVIK_RES_BINARY}/desktop/tarvik.desktop @ONLY)
unset(TARVIK_EXEC)

configure_file(${TARVIK_RES}/tarvik.qrc.in ${TARVIK_RES_BINARY}/tarvik.qrc @ONLY)

function(tarvik_add_resources target)
  set_property(TARGET ${target} PROPERTY AUTORCC ON)
  target_sources(${target} PRIVATE ${TARVIK_RES_BINARY}/tarvik.qrc)
endfunction()
