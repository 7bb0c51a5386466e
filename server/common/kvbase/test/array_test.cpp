/*
 * Exercises the growing array and the exact-size list with int elements, comparing what they store
 * with plain vectors. IntVec and IntList own the storage for the length of a scope, while the
 * tests reach inside them for cursor, capacity and chunk. Range errors are checked in two ways:
 * with a ReportRecorder installed the call returns and must have changed nothing, and under the
 * default handler it must end the process.
 */
#include "KVCOREArray.h"
#include "KVCOREUtil.h"
#include "ReportRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Comparing instead of subtracting gives the three-way result without overflow for values far
// apart.
int CompareInt(const void* a, const void* b) {
  int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return (x > y) - (x < y);
}

// Answers only whether a belongs after b: 1 if so, 0 for both smaller and equal. The sorts that
// take it here must manage without a negative result, which std::qsort could not.
int IntAfter(const void* a, const void* b) { return *static_cast<const int*>(a) > *static_cast<const int*>(b); }

// An initialised KVVEC of ints, freed at the end of the test.
struct IntVec {
  KVVEC v{};
  explicit IntVec(std::vector<int> values = {}, int chunk = 4) {
    KVVECINI(&v, chunk);
    for (int x : values) KVVECADD(&v, &x, sizeof x);
  }
  ~IntVec() { KVVECFRE(&v); }
  std::vector<int> Values() const {
    const int* p = reinterpret_cast<const int*>(v.items);
    return std::vector<int>(p, p + v.length);
  }
};

// Starts from a zeroed KVLST without KVLSTINI; the first KVLSTADD then grows the list from null
// items and length 0.
struct IntList {
  KVLST l{};
  explicit IntList(std::vector<int> values = {}) {
    for (int x : values) KVLSTADD(&l, &x, sizeof x);
  }
  ~IntList() { KVLSTFRE(&l); }
  std::vector<int> Values() const {
    const int* p = reinterpret_cast<const int*>(l.items);
    return std::vector<int>(p, p + l.length);
  }
};

}  // namespace

TEST(KVVECINI, ChunkLimitsAndTheFirstAllocation) {
  // A chunk of 0 selects the default of 10, and anything above 100000 is cut to 100000.
  struct Case {
    int chunk, want;
  } cases[] = {{0, 10}, {1, 1}, {100000, 100000}, {100001, 100000}, {2000000, 100000}};
  for (const Case& c : cases) {
    KVVEC v{};
    KVVECINI(&v, c.chunk);
    EXPECT_EQ(v.chunk, c.want);
    int x = 7;
    KVVECADD(&v, &x, sizeof x);
    // A single element makes the array allocate one whole chunk, so capacity equals the adjusted
    // chunk and not the requested one.
    EXPECT_EQ(v.capacity, c.want) << c.chunk;
    KVVECFRE(&v);
    EXPECT_EQ(v.items, nullptr);
    // Freeing keeps the chunk, so the array can be filled again without another KVVECINI.
    EXPECT_EQ(v.chunk, c.want);
  }
}

TEST(KVVECINI, NegativeChunkIsAWarningAndGivesTheDefault) {
  KVVEC v{};
  KVVECINI(&v, -3);
  EXPECT_EQ(v.chunk, 10);
}

TEST(KVVECADD, GrowsByItsChunkAndKeepsTheElements) {
  IntVec a({}, 3);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(KVVECADD(&a.v, &i, sizeof i), i + 1);
    // With chunk 3, i = 2 still fits in 3 slots, while i = 3 needs the second chunk: (3 / 3 + 1) *
    // 3 = 6.
    EXPECT_EQ(a.v.capacity, (i / 3 + 1) * 3);
  }
  EXPECT_EQ(a.Values(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(KVVECDEL, MovesTheCursor) {
  // Elements 3 and 4 are removed. A cursor beyond them drops by 2 (7 to 5, 5 to 3), one on a
  // removed element goes to the position before the gap (3 and 4 to 2), and one before them stays.
  struct Case {
    int cursor, want;
  } cases[] = {{4, 2}, {7, 5}, {3, 2}, {2, 2}, {5, 3}};
  for (const Case& c : cases) {
    IntVec a({0, 1, 2, 3, 4, 5, 6, 7, 8});
    a.v.cursor = c.cursor;
    KVVECDEL(&a.v, 3, 2, sizeof(int));
    EXPECT_EQ(a.v.cursor, c.want) << c.cursor;
    EXPECT_EQ(a.Values(), (std::vector<int>{0, 1, 2, 5, 6, 7, 8}));
  }
}

TEST(KVVECBSR, HitOrTheLastProbe) {
  IntVec empty;
  int key = 5;
  // An empty array has no probe to report, so the result is -1.
  EXPECT_EQ(KVVECBSR(&empty.v, nullptr, &key, CompareInt, sizeof(int)), -1);
  IntVec a({10, 20, 30});
  // A miss returns the position examined last, not an insertion point or a negative number. For 25
  // the search looks at 20, then at 30, and gives 2; for 15 it looks at 20, then at 10, and gives
  // 0. A caller must compare the element found to tell a hit from a miss.
  struct Case {
    int key, want;
  } cases[] = {{10, 0}, {20, 1}, {30, 2}, {25, 2}, {5, 0}, {15, 0}, {35, 2}};
  for (const Case& c : cases) EXPECT_EQ(KVVECBSR(&a.v, nullptr, &c.key, CompareInt, sizeof(int)), c.want) << c.key;
}

TEST(KVVECBSR, ThroughAnIndexArray) {
  IntVec a({30, 10, 20});
  KVVEC index{};
  KVVECSRT(&a.v, &index, IntAfter, sizeof(int));
  IntVec sorted;
  // The wrapper's own array is released before the struct is overwritten, and from then on its
  // destructor frees the index.
  KVVECFRE(&sorted.v);
  sorted.v = index;  // owns the index now
  EXPECT_EQ(sorted.Values(), (std::vector<int>{1, 2, 0}));
  int key = 30;
  // The result is a position in the index: entry 2 holds 0, and element 0 is the 30 that was
  // sought.
  EXPECT_EQ(KVVECBSR(&a.v, &sorted.v, &key, CompareInt, sizeof(int)), 2);
}

TEST(KVVECORD, SortsTheElementsInPlace) {
  IntVec a({5, 3, 9, 1, 3});
  KVVECORD(&a.v, IntAfter, sizeof(int));
  EXPECT_EQ(a.Values(), (std::vector<int>{1, 3, 3, 5, 9}));
  IntVec b({4, 2, 8});
  KVVECQST(&b.v, CompareInt, sizeof(int));
  EXPECT_EQ(b.Values(), (std::vector<int>{2, 4, 8}));
}

TEST(KVVECFIT, FitsTheStorageOrReleasesItWhenEmpty) {
  IntVec a({1, 2, 3}, 10);
  KVVECFIT(&a.v, sizeof(int));
  EXPECT_EQ(a.v.capacity, 3);
  EXPECT_EQ(a.Values(), (std::vector<int>{1, 2, 3}));
  // Truncating to 0 leaves the storage allocated; the second KVVECFIT is what releases it.
  KVVECTRC(&a.v, 0);
  KVVECFIT(&a.v, sizeof(int));
  EXPECT_EQ(a.v.items, nullptr);
  EXPECT_EQ(a.v.capacity, 0);
  EXPECT_EQ(a.v.chunk, 10);
}

// Position 3 equals the length at that moment, so that insertion appends. With chunk 2 the storage
// also has to grow along the way.
TEST(KVVECINS, InsertsAnywhereUpToTheEnd) {
  IntVec a({1, 3}, 2);
  int x = 2, y = 4, z = 0;
  KVVECINS(&a.v, &x, 1, sizeof x);
  KVVECINS(&a.v, &y, 3, sizeof y);
  KVVECINS(&a.v, &z, 0, sizeof z);
  EXPECT_EQ(a.Values(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(KVVECCPY, CopiesAndAssigns) {
  IntVec a({1, 2, 3}, 5);
  KVVEC copy{};
  KVVECCPY(&copy, &a.v, sizeof(int));
  EXPECT_NE(copy.items, a.v.items);
  // The copy takes over the capacity of its source, 5, although only three elements are in use.
  EXPECT_EQ(copy.capacity, 5);
  IntVec target({9}, 7);
  KVVECASG(&target.v, &copy, sizeof(int));
  EXPECT_EQ(target.Values(), (std::vector<int>{1, 2, 3}));
  // Assignment replaces the elements but leaves the target's own chunk as it was.
  EXPECT_EQ(target.v.chunk, 7);
  KVVECFRE(&copy);
}

TEST(KVVECDUP, CopiesTheTextsAndFreesThemWithFra) {
  KVVEC texts{};
  KVVECINI(&texts, 2);
  const char* words[] = {"ab", "cd", "ef"};
  for (const char* w : words) KVVECADD(&texts, &w, sizeof w);
  KVVEC copy{};
  KVVECDUP(&copy, &texts);
  ASSERT_EQ(copy.length, 3);
  // Duplicating walks the source with the source's own cursor, which is left at the length.
  EXPECT_EQ(texts.cursor, 3);
  char** c = reinterpret_cast<char**>(copy.items);
  EXPECT_STREQ(c[2], "ef");
  EXPECT_NE(c[0], words[0]);
  // Frees the duplicated texts along with the array. The source holds pointers to literals, so it
  // gets plain KVVECFRE below.
  KVVECFRA(&copy);
  EXPECT_EQ(copy.length, 0);
  EXPECT_EQ(copy.chunk, 2);
  KVVECFRE(&texts);
}

// The first KVVECCLR initialises the array and records it; KvFreeClearedArrays then frees what was
// recorded and sets the chunk back to 0. A chunk of 0 marks an uninitialised array, which is why
// the later add reports CHKNUL and stores nothing.
TEST(KVVECCLR, ClearedArraysAreUninitialisedAgainAfterFreeClearedArrays) {
  static KVVEC a;  // a process-wide array, as the id map keeps them
  KVVECCLR(&a, 5);
  int x = 1;
  KVVECADD(&a, &x, sizeof x);
  KVVECCLR(&a, 5);  // initialised: only emptied, not recorded twice
  EXPECT_EQ(a.length, 0);
  EXPECT_NE(a.items, nullptr);
  KVVECADD(&a, &x, sizeof x);
  KvFreeClearedArrays();
  EXPECT_EQ(a.chunk, 0);
  EXPECT_EQ(a.items, nullptr);
  {
    ReportRecorder rec;
    KVVECADD(&a, &x, sizeof x);
    EXPECT_EQ(rec.Reports(), std::vector<std::string>{"CHKNUL"});
    EXPECT_EQ(a.length, 0);
  }
  KvFreeClearedArrays();  // nothing recorded: harmless
}

TEST(KVLST, ResizeAddInsertDelete) {
  IntList l({1, 2, 4});
  int three = 3, zero = 0;
  KVLSTINS(&l.l, &three, 2, sizeof three);
  KVLSTINS(&l.l, &zero, 0, sizeof zero);
  EXPECT_EQ(l.Values(), (std::vector<int>{0, 1, 2, 3, 4}));
  int cursor = 1;
  // Removes 1 and 2 from {0, 1, 2, 3, 4}; the two elements after them close the gap and the cursor
  // steps back from 1 to 0.
  KVLSTDEL(&l.l, &cursor, 2, sizeof(int));
  EXPECT_EQ(l.Values(), (std::vector<int>{0, 3, 4}));
  EXPECT_EQ(cursor, 0);
  cursor = 2;  // the last element
  KVLSTDEL(&l.l, &cursor, 1, sizeof(int));
  EXPECT_EQ(cursor, 1);
  KVLSTRSZ(&l.l, 0, sizeof(int));
  // Resizing to 0 gives the storage up altogether, unlike KVVECTRC on the growing array.
  EXPECT_EQ(l.l.items, nullptr);
  EXPECT_EQ(l.l.length, 0);
}

TEST(KVLST, SortSearchAndCopy) {
  IntList l({30, 10, 20});
  KVVEC index{};
  KVLSTSRT(&l.l, &index, CompareInt, sizeof(int));
  const int* idx = reinterpret_cast<const int*>(index.items);
  EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{1, 2, 0}));
  int key = 20;
  // Position 1 of the index holds 2, and element 2 is the 20 that was sought; the list itself is
  // still unsorted.
  EXPECT_EQ(KVLSTBSR(&l.l, &index, &key, CompareInt, sizeof(int)), 1);
  KVVECFRE(&index);
  KVLSTQST(&l.l, CompareInt, sizeof(int));
  IntList copy;
  KVLSTASG(&copy.l, &l.l, sizeof(int));
  EXPECT_EQ(copy.Values(), (std::vector<int>{10, 20, 30}));
  EXPECT_NE(copy.l.items, l.l.items);
}

TEST(KVVEC, RangeErrorsUnderAReturningHandlerChangeNothing) {
  ReportRecorder rec;
  IntVec a({1, 2, 3});
  // Positions 2 and 3 are asked for but the last is 2, so the whole deletion is refused, not just
  // the part out of range.
  KVVECDEL(&a.v, 2, 2, sizeof(int));
  KVVECTRC(&a.v, 4);
  EXPECT_EQ(a.Values(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(rec.Reports(), (std::vector<std::string>{"VECDEL I:2 N:2 LEN:3", "VECTRC L:4 LEN:3"}));
}

// Each range error ends the process with exit code 1 and "SYS ERR" and its
// text on standard error.
TEST(KVArraysDeathTest, RangeErrorsAreFatal) {
  struct Case {
    const char* text;
    std::function<void()> run;
  };
  const int x = 1;
  std::vector<Case> cases = {
      {"CHKNUL",
       [&] {
         KVVEC v{};
         KVVECADD(&v, &x, sizeof x);
       }},
      {"VECTRC L:-1 LEN:0",
       [] {
         KVVEC v{};
         KVVECINI(&v, 1);
         KVVECTRC(&v, -1);
       }},
      {"VECTRC L:3 LEN:2",
       [&] {
         IntVec a({1, 2});
         KVVECTRC(&a.v, 3);
       }},
      {"VECDEL I:3 N:2 LEN:4",
       [&] {
         IntVec a({1, 2, 3, 4});
         KVVECDEL(&a.v, 3, 2, sizeof x);
       }},
      {"VECDEL I:-1 N:1 LEN:4",
       [&] {
         IntVec a({1, 2, 3, 4});
         KVVECDEL(&a.v, -1, 1, sizeof x);
       }},
      {"VECDEL I:0 N:-1 LEN:4",
       [&] {
         IntVec a({1, 2, 3, 4});
         KVVECDEL(&a.v, 0, -1, sizeof x);
       }},
      {"IDXINV:2",
       [&] {
         IntVec a({1, 2});
         KVVECIDX(&a.v, 2);
       }},
      {"VECMOV <-1> L=<2>",
       [&] {
         IntVec a({1, 2});
         KVVECMOV(&a.v, &x, -1, sizeof x);
       }},
      {"KVVECINS : IDX:3 LVC:2",
       [&] {
         IntVec a({1, 2});
         KVVECINS(&a.v, &x, 3, sizeof x);
       }},
      {"KVLSTINI : LVC:-1",
       [] {
         KVLST l{};
         KVLSTINI(&l, -1, 4);
       }},
      {"KVLSTVLI : IDXINV:1",
       [&] {
         IntList l({1});
         KVLSTVLI(&l.l, 1);
       }},
      {"KVLSTADD : ADD->IDX:1 LVC:1",
       [&] {
         IntList l({1});
         KVLSTSET(&l.l, &x, 1, sizeof x);
       }},
      {"KVLSTRSZ : LEN:-2",
       [] {
         KVLST l{};
         KVLSTRSZ(&l, -2, 4);
       }},
      {"KVLSTINS : IDX:-1 LLS:1",
       [&] {
         IntList l({1});
         KVLSTINS(&l.l, &x, -1, sizeof x);
       }},
      {"KVLSTDEL : I:1 N:1 LEN:1",
       [&] {
         IntList l({1});
         int c = 1;
         KVLSTDEL(&l.l, &c, 1, sizeof x);
       }},
  };
  // EXPECT_EXIT runs each case in a child process, so the exit does not stop the loop. The text is
  // matched as a regular expression; a new entry with characters such as ( or * would need
  // escaping.
  for (const Case& c : cases)
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), std::string("\rSYS ERR : ") + c.text + "\n") << c.text;
}
