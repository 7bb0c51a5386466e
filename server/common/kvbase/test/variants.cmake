# The tests whose outcome depends on the allocator's switches or on the time
# zone, registered once more under each setting. The switches and the zone are
# read once per process, so every setting needs a process of its own; only
# the tests that reach the allocator or read the clock run again.
set(KVBASE_VARIANT_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/pool_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/array_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/basetime_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util_test.cpp)
add_library(kvbase_variant_objects OBJECT ${KVBASE_VARIANT_TESTS})
target_link_libraries(kvbase_variant_objects PUBLIC kvbase GTest::gtest Threads::Threads)
kv_test_sources(kvbase_variant_objects)

# The pools, the arrays and the heap texts over them (not the arrays' range
# checks, which fail before any allocation).
set(KVBASE_ALLOCATOR_TESTS "KvAlloc.*:KvFactory*:KvPool*:KVVEC*:KVLST.*:KvStrAppend.*")
set(KVBASE_CLOCK_TESTS "KvBaseSeconds*:KvCurrentBaseSeconds.*")

function(kv_add_variant_tests target)
  foreach(variant IN ITEMS
      "nofactory|KV_NO_FACTORY=1|${KVBASE_ALLOCATOR_TESTS}"
      "nomempool|KV_NO_MEMPOOL=1|${KVBASE_ALLOCATOR_TESTS}"
      "utc|TZ=UTC|${KVBASE_CLOCK_TESTS}"
      "paris|TZ=Europe/Paris|${KVBASE_CLOCK_TESTS}")
    string(REPLACE "|" ";" parts "${variant}")
    list(GET parts 0 name)
    list(GET parts 1 env)
    list(GET parts 2 filter)
    kv_discover_tests(${target} PREFIX "${name}." FILTER "${filter}" PROPERTIES ENVIRONMENT "${env}")
  endforeach()
endfunction()

# With the pools on even where the environment switches them off (the asan
# test preset sets both switches), so that the sanitizers check the pools
# themselves.
add_executable(kvbase_pooled_test)
target_link_libraries(kvbase_pooled_test PRIVATE kvbase_variant_objects GTest::gtest_main)
set_target_properties(kvbase_pooled_test PROPERTIES
  CROSSCOMPILING_EMULATOR "env;-u;KV_NO_MEMPOOL;-u;KV_NO_FACTORY")
kv_discover_tests(kvbase_pooled_test PREFIX "pooled." FILTER "${KVBASE_ALLOCATOR_TESTS}")
