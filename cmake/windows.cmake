# The Windows builds (cross-built with mingw-w64, see cmake/mingw-*.cmake):
# the win32 environment layer, expat and GoogleTest built from source for the
# target, and the tests run under wine. On other systems this file does
# nothing.
if(NOT WIN32)
  return()
endif()

set(FLT_SYSENV_PLATFORM win32)
include(${CMAKE_CURRENT_LIST_DIR}/expat-source.cmake)

# GoogleTest for the target, from Debian's googletest sources.
if(FLT_TESTS)
  set(FLT_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its build defines GTest::gtest and GTest::gtest_main.
  add_subdirectory(${FLT_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# CLI11 and nlohmann_json for the tool: Debian's header-only packages, whose
# configs would put all of /usr/include on the cross build's path. Their two
# header folders are copied into a folder of the build's own, and small
# configs there make the targets that the tool and its tests find.
set(FLT_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/header-only)
include(CMakePackageConfigHelpers)
# _flt_header_only(NAME HEADERS): NAME::NAME from /usr/include/HEADERS, at the
# version of Debian's config.
function(_flt_header_only name headers)
  set(version_file /usr/share/cmake/${name}/${name}ConfigVersion.cmake)
  if(NOT EXISTS /usr/include/${headers} OR NOT EXISTS ${version_file})
    return()
  endif()
  file(COPY /usr/include/${headers} DESTINATION ${FLT_HEADER_ONLY_DIR}/include)
  file(STRINGS ${version_file} version_line REGEX "^set\\(PACKAGE_VERSION \"")
  string(REGEX REPLACE ".*\"(.*)\".*" "\\1" version "${version_line}")
  set(config_dir ${FLT_HEADER_ONLY_DIR}/${name})
  file(WRITE ${config_dir}/${name}Config.cmake
    "if(NOT TARGET ${name}::${name})\n"
    "  add_library(${name}::${name} INTERFACE IMPORTED)\n"
    "  set_target_properties(${name}::${name} PROPERTIES\n"
    "    INTERFACE_INCLUDE_DIRECTORIES \"${FLT_HEADER_ONLY_DIR}/include\")\n"
    "endif()\n")
  write_basic_package_version_file(${config_dir}/${name}ConfigVersion.cmake
    VERSION ${version} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  set(${name}_DIR ${config_dir} CACHE PATH "The ${name} config of the Windows build" FORCE)
endfunction()
if(FLT_TOOL)
  _flt_header_only(CLI11 CLI)
  _flt_header_only(nlohmann_json nlohmann)
endif()

# Tests run under wine, in a prefix of the build's own (see wine-run.in).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(FLT_WINE_ARCH win32)
else()
  set(FLT_WINE_ARCH win64)
endif()
set(FLT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# The drive on which wine shows this machine's file system.
set(FLT_WINE_HOST_DRIVE "Z:")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# The module's exports come from src/dll/flt_xml.def (src/dll/CMakeLists.txt);
# what each test program needs of Windows is said where it is defined
# (cmake/test-platform.cmake, tests/**/CMakeLists.txt).

# The ZIP of a Windows build (`cpack` in build/win32 or build/win64):
# flt_xml.dll, fltxml.exe beside it, the host header and the README and licence, in
# flt_xml-<version>-<win32|win64>.zip beside the build. Only what is marked
# for it goes in: the rest of the install rules are the Linux layout's.
# Called from cmake/package.cmake in place of the Debian package.
macro(flt_windows_package)
  set(FLT_ZIP_COMPONENT windows_zip)
  install(TARGETS flt_xml LIBRARY DESTINATION . COMPONENT ${FLT_ZIP_COMPONENT})
  # The tool finds the module next to itself.
  if(TARGET fltxml)
    install(TARGETS fltxml RUNTIME DESTINATION . COMPONENT ${FLT_ZIP_COMPONENT})
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/include/tstr/host.h ${CMAKE_SOURCE_DIR}/include/tstr/flt_xml.h
          DESTINATION include/tstr
          COMPONENT ${FLT_ZIP_COMPONENT})
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .
          COMPONENT ${FLT_ZIP_COMPONENT})
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME flt_xml)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL ${FLT_ZIP_COMPONENT})
  set(CPACK_ARCHIVE_WINDOWS_ZIP_FILE_NAME flt_xml-${PROJECT_VERSION}-${FLT_WINE_ARCH})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_STRIP_FILES OFF)
  set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
  include(CPack)
  # The ZIP holds the module, the tool, the header, README and licence, and
  # nothing else; its tool, unpacked, lists the bundled example as the Linux
  # tool does, in CR LF lines.
  if(FLT_TESTS)
    set(zip ${CMAKE_BINARY_DIR}/flt_xml-${PROJECT_VERSION}-${FLT_WINE_ARCH}.zip)
    add_test(NAME windows_zip_holds_the_module_and_the_header
      COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/check-windows-zip.sh ${CMAKE_BINARY_DIR} ${zip})
    set_tests_properties(windows_zip_holds_the_module_and_the_header PROPERTIES
      FIXTURES_SETUP windows_zip)
    if(TARGET fltxml)
      add_test(NAME windows_zip_tool_lists_the_example
        COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/check-windows-zip-tool.sh ${CMAKE_BINARY_DIR} ${zip})
      set_tests_properties(windows_zip_tool_lists_the_example PROPERTIES
        FIXTURES_REQUIRED windows_zip)
    endif()
  endif()
endmacro()
