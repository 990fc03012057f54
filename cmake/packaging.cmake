# Installing the program with its manual page, and the Debian package that
# CPack makes of the same files:
#   cmake --install build --prefix DIR   gives DIR/bin/upgma and DIR/share/man/man1/upgma.1
#   cpack -G DEB --config build/CPackConfig.cmake -B DIR   gives DIR/upgma_<version>_<arch>.deb
include(GNUInstallDirs)

# Installing installs what has been built and builds nothing: `make check`
# builds first, and the package test runs CPack while the test program itself
# is running from this build folder, which a rebuild must not touch.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS upgma RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/upgma.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME upgma)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive group-average (UPGMA) hierarchical cluster analysis")
set(CPACK_PACKAGE_DESCRIPTION
    "upgma asks for a title, the number of things and the data kind, reads a square\n"
    "similarity or dissimilarity matrix from MATRIX.DAT and joins the closest groups\n"
    "by group-average linkage until one is left. It writes a report with a character\n"
    "dendrogram to OUTPUT.txt and the merge history to CLUM.DAT and SORTED.DAT.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "upgma maintainers <upgma@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The C++ runtime is linked in; what is left is the C library, whose version
# dpkg-shlibdeps reads off the binary when it is there.
find_program(UPGMA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(UPGMA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
endif()

include(CPack)

# The install and package tests work on this build folder, with the same
# CMake that configured it.
if(TARGET upgma_tests)
  target_compile_definitions(upgma_tests PRIVATE
    UPGMA_BUILD_DIR="${CMAKE_BINARY_DIR}"
    UPGMA_CMAKE_COMMAND="${CMAKE_COMMAND}"
    UPGMA_CPACK_COMMAND="${CMAKE_CPACK_COMMAND}")
endif()
