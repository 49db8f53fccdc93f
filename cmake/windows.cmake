# The Windows builds (cross-built with mingw-w64, see cmake/mingw-*.cmake):
# the win32 environment layer, expat and GoogleTest built from source for the
# target, the module's .def export list, and the tests run under wine. On
# other systems this file does nothing.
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

# Tests run under wine, in a prefix of the build's own (see scripts/wine-run.sh).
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

# Once the targets exist: the module's exports come from its .def file, and
# the tests get the few POSIX calls of their own set-up (mkdtemp, ...).
function(_flt_windows_targets)
  target_sources(flt_xml PRIVATE ${CMAKE_SOURCE_DIR}/src/dll/flt_xml.def)
  set_property(TARGET flt_xml APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/dll/flt_xml.def)
  # Unix links planted where fltxml.exe looks: wine follows them without
  # showing them, which no Windows test can set up.
  if(TARGET fltxml AND FLT_TESTS)
    add_test(NAME fltxml_exe_refuses_unix_links_under_wine
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-wine-links.sh ${CMAKE_BINARY_DIR})
  endif()
  # The POSIX layer's own services tests stay on Linux; the Windows layer's
  # are in tests/unit/win32/.
  if(TARGET unit_tests)
    get_target_property(sources unit_tests SOURCES)
    list(FILTER sources EXCLUDE REGEX "/unit/sysenv_services_test\\.cpp$")
    file(GLOB win32_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/win32/*.cpp)
    set_property(TARGET unit_tests PROPERTY SOURCES ${sources} ${win32_sources})
    # The tests read access lists and owners themselves (the layer looks the
    # same calls up at run time, so the module imports no ADVAPI32).
    target_link_libraries(unit_tests PRIVATE advapi32)
  endif()
  # The debug log's planted links need symbolic links and interposing on
  # unlink: Linux only. The Windows log is made with CREATE_NEW, which never
  # follows a link; its own cases are in tests/hardening/win32/.
  if(TARGET hardening_tests)
    get_target_property(sources hardening_tests SOURCES)
    list(FILTER sources EXCLUDE REGEX "/hardening/debug_log_test\\.cpp$")
    file(GLOB win32_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/hardening/win32/*.cpp)
    set_property(TARGET hardening_tests PROPERTY SOURCES ${sources} ${win32_sources})
    target_link_libraries(hardening_tests PRIVATE advapi32)
  endif()
  set(dirs ${CMAKE_SOURCE_DIR}/tests)
  while(dirs)
    list(POP_FRONT dirs dir)
    if(NOT EXISTS ${dir}/CMakeLists.txt)
      continue()
    endif()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_compile_options(${target} PRIVATE
          -include ${CMAKE_SOURCE_DIR}/tests/support/win32/posix_compat.h)
        # Paths built into the tests are this machine's: under wine it is
        # drive Z:, so that they stay right after a test changes directory
        # to another drive.
        get_target_property(definitions ${target} COMPILE_DEFINITIONS)
        if(definitions)
          string(REGEX REPLACE "=\"(/|\\$<TARGET_FILE)" "=\"${FLT_WINE_HOST_DRIVE}\\1"
                 definitions "${definitions}")
          set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${definitions}")
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _flt_windows_targets)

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
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-windows-zip.sh ${CMAKE_BINARY_DIR} ${zip})
    set_tests_properties(windows_zip_holds_the_module_and_the_header PROPERTIES
      FIXTURES_SETUP windows_zip)
    if(TARGET fltxml)
      add_test(NAME windows_zip_tool_lists_the_example
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-windows-zip-tool.sh ${CMAKE_BINARY_DIR} ${zip})
      set_tests_properties(windows_zip_tool_lists_the_example PROPERTIES
        FIXTURES_REQUIRED windows_zip)
    endif()
  endif()
endmacro()
