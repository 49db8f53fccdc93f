# What a test program needs of its platform, said where the program is
# defined (tests/**/CMakeLists.txt): which sources are the POSIX layer's or
# the Windows layer's, the paths built into it, and, on Windows, the few POSIX
# calls of the tests' own set-up.

# flt_platform_sources(VAR [POSIX_ONLY source...] [WIN32_ONLY glob...]): the
# test sources of every platform in VAR, less the POSIX_ONLY ones on Windows,
# plus the files matching WIN32_ONLY there. Relative names are of the calling
# folder.
function(flt_platform_sources var)
  cmake_parse_arguments(ONLY "" "" "POSIX_ONLY;WIN32_ONLY" ${ARGN})
  set(sources ${${var}})
  if(WIN32)
    foreach(source ${ONLY_POSIX_ONLY})
      get_filename_component(source ${source} ABSOLUTE)
      list(REMOVE_ITEM sources ${source})
    endforeach()
    foreach(pattern ${ONLY_WIN32_ONLY})
      get_filename_component(pattern ${pattern} ABSOLUTE)
      file(GLOB win32_sources CONFIGURE_DEPENDS ${pattern})
      list(APPEND sources ${win32_sources})
    endforeach()
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# flt_test_program(TARGET [PATHS NAME PATH...]): a test program's platform
# set-up. Each PATH of this machine is compiled in as NAME="PATH"; under wine
# this machine is drive Z:, which keeps the paths right after a test changes
# directory to another drive. The Windows builds force into every test
# program the few POSIX calls of the tests' own set-up (mkdtemp, ...).
function(flt_test_program target)
  cmake_parse_arguments(TEST "" "" "PATHS" ${ARGN})
  set(drive "")
  if(WIN32)
    set(drive ${FLT_WINE_HOST_DRIVE})
    target_compile_options(${target} PRIVATE
      -include ${PROJECT_SOURCE_DIR}/tests/support/win32/posix_compat.h)
  endif()
  while(TEST_PATHS)
    list(POP_FRONT TEST_PATHS name path)
    target_compile_definitions(${target} PRIVATE ${name}="${drive}${path}")
  endwhile()
endfunction()
