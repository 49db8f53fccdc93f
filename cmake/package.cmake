# The Debian package, made by CPack from the install rules of install.cmake.
# scripts/package.sh configures a build for the prefix /usr (so that the
# module goes to lib/<multiarch>/flt_xml/, as GNUInstallDirs has it there) and
# runs cpack; the package lands in build/pkg-deb/.
#
# The module also carries its name and version in a packaging note (an ELF
# note of owner "FDO", the format systemd-coredump reads), which
# `fltxml --version` reports.

# The Windows builds make a ZIP instead (cmake/windows.cmake).
if(WIN32)
  flt_windows_package()
  return()
endif()

set(FLT_PACKAGE_NAME flt-xml)
set(FLT_PACKAGE_METADATA
  "{\"type\":\"deb\",\"name\":\"${FLT_PACKAGE_NAME}\",\"version\":\"${PROJECT_VERSION}\"}")
if(NOT WIN32)  # an ELF note; the Windows linker has none
  set_property(TARGET flt_xml APPEND PROPERTY LINK_OPTIONS
    "SHELL:-Xlinker '--package-metadata=${FLT_PACKAGE_METADATA}'")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${FLT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "flt_xml maintainers <flt-xml@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "flt_xml maintainers <flt-xml@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "XML filter module for a token-stream indexing host")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "flt_xml.so turns XML documents into zone, field, text and markup tokens under
the rules of a style.xml, for hosts that load token-stream drivers. fltxml
shows the tokens a document becomes and the rules a style directory yields.
The package holds the host header, pkg-config and CMake files for hosts, a
host guide with an example host in C, and the style.xml reference.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/flt_xml")
# Versioned dependencies from the libraries the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
