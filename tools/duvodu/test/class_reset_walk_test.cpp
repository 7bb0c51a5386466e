// The class reset walk: cycles through the start and paths beyond the
// depth bound make a class recursive; shared sub-paths are walked once.
#include <gtest/gtest.h>

#include <map>

#include "ClassResetWalk.h"

namespace duvodu {

namespace {

using Graph = std::map<db_address, std::vector<db_address>>;

struct Counted {
  Graph graph;
  int lookups = 0;
  ClassResetGraph Walker() {
    return ClassResetGraph([this](db_address c) {
      ++lookups;
      auto it = graph.find(c);
      return it == graph.end() ? std::vector<db_address>{} : it->second;
    });
  }
};

Graph Chain(int classes) {
  Graph g;
  for (int i = 1; i < classes; ++i) g[i] = {static_cast<db_address>(i + 1)};
  return g;
}

TEST(ClassResetWalk, RecursiveStarts) {
  struct Case {
    const char* name;
    Graph graph;
    std::vector<db_address> recursive, clean;
  } cases[] = {
      {"A->B->A names both", {{1, {2}}, {2, {1}}}, {1, 2}, {}},
      {"a class resetting itself", {{1, {1}}}, {1}, {}},
      {"cycle beside the start ends at the depth bound", {{9, {1}}, {1, {2}}, {2, {1}}}, {9, 1, 2}, {}},
      {"chain of 102 classes: only its head", Chain(102), {1}, {2, 3, 101, 102}},
      {"chain of 101 classes", Chain(101), {}, {1, 2, 101}},
      {"diamond", {{1, {2, 3}}, {2, {4}}, {3, {4}}}, {}, {1, 2, 3, 4}},
  };
  for (Case& c : cases) {
    Counted counted{c.graph};
    ClassResetGraph walker = counted.Walker();
    for (db_address start : c.recursive) EXPECT_FALSE(walker.WalkClassResets(start)) << c.name << " " << start;
    for (db_address start : c.clean) EXPECT_TRUE(walker.WalkClassResets(start)) << c.name << " " << start;
  }
}

TEST(ClassResetWalk, LatticeIsWalkedOncePerClass) {
  // 40 levels of two classes, each resetting both classes of the next level:
  // 2^40 paths from the top.
  Counted counted;
  for (db_address level = 0; level < 39; ++level)
    for (db_address k = 0; k < 2; ++k) counted.graph[2 * level + k + 1] = {2 * level + 3, 2 * level + 4};
  ClassResetGraph walker = counted.Walker();
  EXPECT_TRUE(walker.WalkClassResets(1));
  EXPECT_LE(counted.lookups, 80);
}

}  // namespace

}  // namespace duvodu
