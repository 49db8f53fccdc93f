# expat built from a source tree, as a static library (XML_STATIC) with the
# toolchain of the build: how the Windows builds get their parser.
# FLT_EXPAT_SOURCE_DIR names the tree: the directory holding expat's
# CMakeLists.txt and lib/, or a repository or Debian source root with an
# expat/ directory. Without it, the tree that scripts/expat-source.sh unpacks
# into build/expat-source/ is taken. Defines EXPAT::EXPAT.
set(FLT_EXPAT_SOURCE_DIR "" CACHE PATH "expat source tree to build statically (Windows builds)")

set(_flt_expat_dir "${FLT_EXPAT_SOURCE_DIR}")
if(NOT _flt_expat_dir)
  file(GLOB _flt_expat_unpacked LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/build/expat-source/expat-*)
  list(SORT _flt_expat_unpacked)
  list(POP_BACK _flt_expat_unpacked _flt_expat_dir)
endif()
if(_flt_expat_dir AND EXISTS "${_flt_expat_dir}/expat/lib/xmlparse.c")
  set(_flt_expat_dir "${_flt_expat_dir}/expat")
endif()
if(NOT _flt_expat_dir OR NOT EXISTS "${_flt_expat_dir}/lib/xmlparse.c")
  message(FATAL_ERROR "no expat source tree: run scripts/expat-source.sh, or set "
                      "FLT_EXPAT_SOURCE_DIR to an expat tree (now: '${FLT_EXPAT_SOURCE_DIR}')")
endif()
message(STATUS "expat from source: ${_flt_expat_dir}")

# The library is compiled here rather than through expat's own CMake build:
# Debian's patches test "#if XML_DTD == 1", as Debian's autotools build
# defines it, where expat's CMake build defines XML_DTD empty. The settings
# are those of Debian's build (/usr/include/<arch>/expat_config.h), with the
# Windows system's own entropy source (rand_s) instead of /dev/urandom.
set(_flt_expat_config_dir ${CMAKE_BINARY_DIR}/expat-config)
file(WRITE ${_flt_expat_config_dir}/expat_config.h.new [=[
/* expat_config.h - written by cmake/expat-source.cmake for the Windows builds. */
#ifndef EXPAT_CONFIG_H
#define EXPAT_CONFIG_H 1
#define BYTEORDER 1234
#define HAVE_FCNTL_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDIO_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRINGS_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define STDC_HEADERS 1
#define XML_CONTEXT_BYTES 1024
#define XML_DTD 1
#define XML_GE 1
#define XML_NS 1
#endif
]=])
configure_file(${_flt_expat_config_dir}/expat_config.h.new ${_flt_expat_config_dir}/expat_config.h COPYONLY)
add_library(flt_expat STATIC
  ${_flt_expat_dir}/lib/xmlparse.c ${_flt_expat_dir}/lib/xmlrole.c ${_flt_expat_dir}/lib/xmltok.c)
target_include_directories(flt_expat PRIVATE ${_flt_expat_config_dir})
target_include_directories(flt_expat SYSTEM PUBLIC ${_flt_expat_dir}/lib)
target_compile_definitions(flt_expat PUBLIC XML_STATIC)
set_target_properties(flt_expat PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
add_library(EXPAT::EXPAT ALIAS flt_expat)
