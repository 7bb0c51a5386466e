# The tests whose outcome depends on the allocator's switches or on the time
# zone, registered once more under each setting. The switches are read once
# per process, so every setting needs a process of its own.
add_library(kvbase_variant_objects OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/pool_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/array_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/basetime_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util_test.cpp)
target_link_libraries(kvbase_variant_objects PUBLIC kvbase GTest::gtest Threads::Threads)

add_executable(kvbase_variant_test)
target_link_libraries(kvbase_variant_test PRIVATE kvbase_variant_objects GTest::gtest_main)
foreach(variant IN ITEMS
    "nofactory|KV_NO_FACTORY=1"
    "nomempool|KV_NO_MEMPOOL=1"
    "utc|TZ=UTC"
    "paris|TZ=Europe/Paris")
  string(REPLACE "|" ";" parts "${variant}")
  list(GET parts 0 name)
  list(GET parts 1 env)
  gtest_discover_tests(kvbase_variant_test
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}")
endforeach()

# With the pools on even where the environment switches them off (the asan
# test preset sets both switches), so that the sanitizers check the pools
# themselves.
add_executable(kvbase_pooled_test)
target_link_libraries(kvbase_pooled_test PRIVATE kvbase_variant_objects GTest::gtest_main)
set_target_properties(kvbase_pooled_test PROPERTIES
  CROSSCOMPILING_EMULATOR "env;-u;KV_NO_MEMPOOL;-u;KV_NO_FACTORY")
gtest_discover_tests(kvbase_pooled_test TEST_PREFIX "pooled." DISCOVERY_TIMEOUT 60)
