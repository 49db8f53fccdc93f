# Installing: where every file goes, for `cmake --install` and for the Debian
# package alike. Included once from the top CMakeLists.txt, before the targets
# are made: it sets the compile options that keep build-tree paths out of the
# binaries, and defers the install rules to the end of the top directory, when
# every target exists.
#
#   bin/fltxml                                   the command-line host
#   <libdir>/flt_xml/flt_xml.so                  the module
#   include/tstr/host.h                          the host interface
#   include/tstr/flt_xml.h                       what the module shows a host besides it
#   <libdir>/pkgconfig/flt_xml.pc                pkg-config: Cflags, moduledir, module
#   <libdir>/cmake/flt_xml/                      find_package(flt_xml)
#   share/doc/flt-xml/                           README, guides, example style and host,
#                                                LICENSE, copyright, changelog
#   share/man/man1/fltxml.1.gz                   the manual page
#   share/bash-completion/completions/fltxml     bash completion
#
# <libdir> is GNUInstallDirs': lib/<multiarch> under /usr on Debian, lib elsewhere.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FLT_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/flt_xml)
set(FLT_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/flt-xml)
set(FLT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/flt_xml)

# File names in debug information and in __FILE__ are written relative to the
# source tree (as Debian's -ffile-prefix-map does), so no installed file holds
# a path of the tree it was built in.
# GCC's link-time optimisation compiles again when it links, so the maps go to
# the link too.
set(FLT_PREFIX_MAPS -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${CMAKE_BINARY_DIR} FLT_BINARY_IN_SOURCE)
if(NOT FLT_BINARY_IN_SOURCE)
  list(APPEND FLT_PREFIX_MAPS -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
endif()
add_compile_options(${FLT_PREFIX_MAPS})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(${FLT_PREFIX_MAPS})
endif()

# The manual page, from its scdoc source.
function(flt_install_manual)
  find_program(FLT_SCDOC scdoc REQUIRED)
  find_program(FLT_GZIP gzip REQUIRED)
  set(source ${CMAKE_SOURCE_DIR}/docs/fltxml.1.scd)
  set(page ${CMAKE_BINARY_DIR}/fltxml.1)
  add_custom_command(OUTPUT ${page} ${page}.gz
    COMMAND ${FLT_SCDOC} < ${source} > ${page}
    COMMAND ${FLT_GZIP} -9nc ${page} > ${page}.gz
    DEPENDS ${source} VERBATIM)
  add_custom_target(fltxml_manual ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

function(flt_install_rules)
  install(TARGETS flt_xml LIBRARY DESTINATION ${FLT_INSTALL_MODULEDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/include/tstr/host.h ${CMAKE_SOURCE_DIR}/include/tstr/flt_xml.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tstr)

  if(TARGET fltxml)
    install(TARGETS fltxml RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    flt_install_manual()
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/fltxml.bash
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
            RENAME fltxml)
  endif()

  # pkg-config: written at install time, so that it names the prefix installed
  # into (also the one a package build installs into).
  install(CODE "
    set(FLT_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(FLT_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(FLT_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(FLT_VERSION \"${PROJECT_VERSION}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/cmake/flt_xml.pc.in\"
                   \"${CMAKE_BINARY_DIR}/flt_xml.pc\" @ONLY)")
  install(FILES ${CMAKE_BINARY_DIR}/flt_xml.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  # CMake package: relocatable, found from wherever the tree lands.
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/flt_xmlConfig.cmake.in
    ${CMAKE_BINARY_DIR}/flt_xmlConfig.cmake
    INSTALL_DESTINATION ${FLT_INSTALL_CMAKEDIR}
    PATH_VARS CMAKE_INSTALL_INCLUDEDIR FLT_INSTALL_MODULEDIR)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/flt_xmlConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/flt_xmlConfig.cmake
                ${CMAKE_BINARY_DIR}/flt_xmlConfigVersion.cmake
          DESTINATION ${FLT_INSTALL_CMAKEDIR})

  # Documentation, the example style and host, licence and Debian's copyright
  # and changelog files.
  find_program(FLT_GZIP gzip REQUIRED)
  set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${FLT_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(flt_changelog ALL DEPENDS ${changelog})
  install(FILES
    ${CMAKE_SOURCE_DIR}/README.md
    ${CMAKE_SOURCE_DIR}/LICENSE
    ${CMAKE_SOURCE_DIR}/docs/host-guide.md
    ${CMAKE_SOURCE_DIR}/docs/style-xml.md
    ${CMAKE_SOURCE_DIR}/packaging/copyright
    ${changelog}
    DESTINATION ${FLT_INSTALL_DOCDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/examples/style/style.xml
          DESTINATION ${FLT_INSTALL_DOCDIR}/examples/style)
  install(FILES ${CMAKE_SOURCE_DIR}/examples/article.xml
          ${CMAKE_SOURCE_DIR}/examples/host/host.c
          ${CMAKE_SOURCE_DIR}/examples/host/CMakeLists.txt
          DESTINATION ${FLT_INSTALL_DOCDIR}/examples/host)
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL flt_install_rules)
