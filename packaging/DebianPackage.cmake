# `cpack -G DEB` (scripts/package.sh): two Debian packages. kesta holds the
# libraries, headers, tools and the rest; kesta-window holds the Qt window
# plugin, which kesta only recommends, so the tools install without Qt.
set(CPACK_PACKAGE_NAME kesta)
set(CPACK_PACKAGE_VENDOR "Kesta developers")
set(CPACK_PACKAGE_CONTACT "Kesta developers <kesta@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The packages install where the tree was configured to (scripts/package.sh: /usr).
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL main)
if(TARGET kesta_window)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The packages carry no debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)

# Dependencies come from the shared libraries the files link; the package's
# own libraries are found in its staging tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_FULL_LIBDIR})

set(CPACK_DEBIAN_MAIN_PACKAGE_NAME kesta)
# A description's first line is the package's summary.
set(CPACK_DEBIAN_MAIN_DESCRIPTION "host software for the Kesta MP3 players
libkesta drives the Kesta players over the PC's parallel port and keeps their
on-flash file systems; libKestaLib is a small ODBC query library. With the
tools kesta, kesta-sim and kestalib-query, the headers, pkg-config and CMake
package files, bash completion, a udev rule for the parallel ports and ppdev
loaded at boot.")
# The title images need a font; the sample data source needs SQLite's ODBC driver.
set(CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS "kesta-window (= ${PROJECT_VERSION}-1), unifont")
set(CPACK_DEBIAN_MAIN_PACKAGE_SUGGESTS "libsqliteodbc, sqlite3")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME kesta-window)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "kesta (= ${PROJECT_VERSION}-1)")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "Qt windows for the dialogs of libkesta
The plugin libkesta loads to show its copy dialogs and message boxes as
windows where a display answers; without it they show on the terminal.")

include(CPack)
