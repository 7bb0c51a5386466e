# kv_add_test(NAME <target> [SOURCES ...] [LIBS ...] [ENV NAME=VALUE])
# A GoogleTest executable registered with CTest test by test. Without SOURCES
# it takes every *_test.cpp of the calling folder's test/ directory.
# ENV takes one variable: test discovery in CMake 3.25 writes a list-valued
# property as separate words, so a second variable would be lost silently.
function(kv_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test/*_test.cpp)
  endif()
  list(LENGTH T_ENV env_count)
  if(env_count GREATER 1)
    message(FATAL_ERROR "kv_add_test(${T_NAME}): ENV takes one NAME=VALUE, got ${T_ENV}")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${T_ENV}")
endfunction()
