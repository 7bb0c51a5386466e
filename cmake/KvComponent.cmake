# kv_test_sources(<target>)
# A test executable's own sources spend their compile time in GoogleTest's
# templates, not in code worth optimising: they build without optimisation and
# take GoogleTest's headers precompiled once (kv_test_pch). The libraries under
# test keep the preset's flags. A precompiled header serves only position-
# independent executables, so static and object libraries of test code take
# only the optimisation level.
function(kv_test_sources target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND TARGET kv_test_pch AND NOT target STREQUAL "kv_test_pch")
    target_precompile_headers(${target} REUSE_FROM kv_test_pch)
  endif()
endfunction()

# kv_add_test(NAME <target> [SOURCES ...] [LIBS ...] [ENV NAME=VALUE]
#             [SLOW <gtest filter>] [FIXTURES_REQUIRED ...] [TIMEOUT <s>])
# A GoogleTest executable registered with CTest test by test. Without SOURCES
# it takes every *_test.cpp of the calling folder's test/ directory.
# ENV takes one variable: test discovery in CMake 3.25 writes a list-valued
# property as separate words, so a second variable would be lost silently.
# Every test is labelled `unit`, those that the SLOW filter matches (gtest
# patterns, ':'-separated) `slow` instead: `ctest -L unit` is the quick loop.
# FIXTURES_REQUIRED and TIMEOUT go to every test of the executable.
function(kv_add_test)
  cmake_parse_arguments(T "" "NAME;SLOW;TIMEOUT" "SOURCES;LIBS;ENV;FIXTURES_REQUIRED" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test/*_test.cpp)
  endif()
  list(LENGTH T_ENV env_count)
  if(env_count GREATER 1)
    message(FATAL_ERROR "kv_add_test(${T_NAME}): ENV takes one NAME=VALUE, got ${T_ENV}")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  kv_test_sources(${T_NAME})
  set(properties)
  if(T_ENV)
    list(APPEND properties ENVIRONMENT "${T_ENV}")
  endif()
  if(T_FIXTURES_REQUIRED)
    list(LENGTH T_FIXTURES_REQUIRED fixture_count)
    if(fixture_count GREATER 1)
      message(FATAL_ERROR "kv_add_test(${T_NAME}): FIXTURES_REQUIRED takes one fixture, got ${T_FIXTURES_REQUIRED}")
    endif()
    list(APPEND properties FIXTURES_REQUIRED ${T_FIXTURES_REQUIRED})
  endif()
  if(T_TIMEOUT)
    list(APPEND properties TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_SLOW)
    kv_discover_tests(${T_NAME} FILTER "${T_SLOW}" LABELS slow PROPERTIES ${properties})
    kv_discover_tests(${T_NAME} FILTER "-${T_SLOW}" LABELS unit PROPERTIES ${properties})
  else()
    kv_discover_tests(${T_NAME} LABELS unit PROPERTIES ${properties})
  endif()
endfunction()

# kv_discover_tests(<target> [FILTER <gtest filter>] [SUFFIX <suffix>] [PREFIX <prefix>]
#                   [LABELS unit|slow] [PROPERTIES ...])
# Registers the executable's tests (those the filter selects) once more, e.g.
# under another time zone: write the reason for the second registration beside
# the call. Labelled `unit` unless told otherwise.
function(kv_discover_tests target)
  cmake_parse_arguments(D "" "FILTER;SUFFIX;PREFIX;LABELS" "PROPERTIES" ${ARGN})
  if(NOT D_LABELS)
    set(D_LABELS unit)
  endif()
  set(args DISCOVERY_TIMEOUT 60)
  if(D_FILTER)
    list(APPEND args TEST_FILTER "${D_FILTER}")
  endif()
  if(D_SUFFIX)
    list(APPEND args TEST_SUFFIX "${D_SUFFIX}")
  endif()
  if(D_PREFIX)
    list(APPEND args TEST_PREFIX "${D_PREFIX}")
  endif()
  gtest_discover_tests(${target} ${args} PROPERTIES LABELS ${D_LABELS} ${D_PROPERTIES})
endfunction()
