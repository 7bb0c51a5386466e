/*
 * Exercises the pooled allocator at three levels: the mapping from request size to class, the
 * KvFactory pools that hand out fixed-size elements from blocks, and the KvAlloc family.
 * Expectations depend on the environment: KV_NO_FACTORY and KV_NO_MEMPOOL move requests to the
 * plain heap, so the affected tests either adapt their numbers or skip themselves. The factory
 * tests take and give back elements, then read block count, capacity and use. Cases that end the
 * process, cap its memory or tear the classes down run in the child of a death test, which leaves
 * the runner's own state untouched.
 */
#include "KVCOREAlloc.h"
#include "KVCOREExit.h"
#include "KVCOREArray.h"
#include "KVCOREException.h"
#include "KVCOREfactory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Setting the variable is enough: its value is not looked at, so even "0" switches the pools off.
bool PoolsSwitchedOff() { return std::getenv("KV_NO_FACTORY") != nullptr; }
// The classes depend on the pools, so either variable turns them off.
bool ClassesSwitchedOff() { return PoolsSwitchedOff() || std::getenv("KV_NO_MEMPOOL") != nullptr; }

// Element size of a class in the class table, a 4-byte header included.
std::size_t TableBytes(unsigned cls) { return cls <= 30 ? 8 + 4 * cls : 128 + 64 * (cls - 30); }

}  // namespace

// Both sides of each step: 124 bytes and the 4-byte header make 128, exactly class 30, while 125
// needs 129 and moves to the 192 bytes of class 31. The largest class ends at 8188 + 4 = 8192.
// SIZE_MAX catches a sum that wraps: SIZE_MAX + 4 comes out as 3, which would seem to fit class 0.
TEST(KvPoolClassOf, BoundariesOfTheTable) {
  struct Case {
    std::size_t n;
    unsigned cls;
  } cases[] = {
      {0, 0},
      {4, 0},
      {5, 1},
      {8, 1},
      {124, 30},
      {125, 31},
      {188, 31},
      {189, 32},
      {8124, 155},
      {8125, 156},
      {8188, 156},
      {8189, KV_POOL_HEAP},
      {SIZE_MAX, KV_POOL_HEAP},
  };
  for (const Case& c : cases) EXPECT_EQ(KvPoolClassOf(c.n), c.cls) << c.n;
}

TEST(KvPoolClassOf, IsTheSmallestClassHoldingTheRequestAndItsHeader) {
  // 8188 is the largest request that still gets a class.
  for (std::size_t n = 0; n <= 8188; ++n) {
    unsigned c = KvPoolClassOf(n);
    ASSERT_LT(c, KV_POOL_CLASSES);
    ASSERT_GE(TableBytes(c), n + 4) << n;
    // Class 0 has no smaller neighbour to compare with, and cls - 1 would wrap.
    if (c > 0) {
      ASSERT_LT(TableBytes(c - 1), n + 4) << n;
    }
    ASSERT_GE(KvPoolClassCapacity(c), n) << n;
  }
}

TEST(KvPoolAlloc, EveryBlockIsAlignedAndCarriesItsClass) {
  bool classes = KvPoolClassesBuilt();
  EXPECT_EQ(classes, !ClassesSwitchedOff());
  std::vector<void*> blocks;
  // Steps of 1 cover the narrow classes, steps of 37 the wide ones, and the end at 9000 lies past
  // the last class, so heap blocks are checked too. The blocks stay in use until the loop is over,
  // so no request can be met with one freed earlier.
  for (std::size_t n = 0; n <= 9000; n += (n < 300 ? 1 : 37)) {
    void* p = KvPoolAlloc(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % KV_POOL_ALIGN, 0u) << n;
    // Without classes the header reads -1; with them a request too large for a class carries
    // KV_POOL_HEAP.
    EXPECT_EQ(KvPoolHeaderOf(p), classes ? int(KvPoolClassOf(n)) : -1) << n;
    std::memset(p, 0xA5, n);
    blocks.push_back(p);
  }
  for (void* p : blocks) KvPoolFree(p);
}

TEST(KvPoolRealloc, KeepsTheLeadingBytesAcrossClassesAndTheHeap) {
  auto* p = static_cast<unsigned char*>(KvPoolAlloc(10));
  for (int i = 0; i < 10; ++i) p[i] = static_cast<unsigned char>(i + 1);
  // 10 bytes need class 2 and 5 bytes would fit class 1, yet shrinking is expected to leave the
  // block where it is.
  void* same = KvPoolRealloc(p, 5);
  if (KvPoolClassesBuilt()) {
    EXPECT_EQ(same, p);  // a class that holds the new size keeps the block
  }
  // In heap mode the block may have moved, so the returned pointer replaces the old one in both
  // modes.
  p = static_cast<unsigned char*>(same);
  // The sizes go from a small class to a larger one, out to the heap, on to a bigger heap block
  // and back to a class. After the shrink to 5, just the first five bytes have to survive.
  for (std::size_t n : {500u, 9000u, 20000u, 100u}) {
    p = static_cast<unsigned char*>(KvPoolRealloc(p, n));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(p[i], i + 1) << n;
  }
  KvPoolFree(p);
}

// Sizes round up to a multiple of 16, as 104 becomes 112 and 1 becomes 16. The count per block is
// then held between the two limits worked out beside the cases.
TEST(KvFactory, ConstructorLimitsSizeAndBlockCount) {
  struct Case {
    std::uint32_t size, perBlock;
    bool grow;
    std::uint32_t wantSize, wantPerBlock;
  } cases[] = {
      {48, 1000, true, 48, 1000},     // at most 65536 / 48 = 1365
      {104, 1000, true, 112, 585},    // 65536 / 112
      {1, 0, false, 16, 64},          // at least 1024 / 16
      {100000, 1, false, 100000, 1},  // never an empty block
  };
  for (const Case& c : cases) {
    KvFactory f(c.size, c.perBlock, c.grow);
    EXPECT_EQ(f.GetElementSize(), c.wantSize) << c.size;
    EXPECT_EQ(f.ElementsPerBlock(), c.wantPerBlock) << c.size;
  }
}

class KvFactoryBlocks : public ::testing::Test {
 protected:
  // 16 elements of 64 bytes per block, no growth.
  KvFactory pool{64, 16, false};
  std::vector<void*> elements;

  // ASSERT_NE returns from Take alone, not from the calling test, so after a failed allocation the
  // test goes on with fewer elements.
  void Take(int n) {
    for (int i = 0; i < n; ++i) {
      void* e = pool.Alloc(64);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(e) % KV_POOL_ALIGN, 0u);
      elements.push_back(e);
    }
  }
  void GiveAllBack() {
    for (void* e : elements) pool.Free(e);
    // Forgetting the pointers lets a test call Take and GiveAllBack repeatedly without freeing an
    // element twice.
    elements.clear();
  }
};

TEST_F(KvFactoryBlocks, PoolThatHadTwoBlocksReleasesBothWhenEmpty) {
  // One more than a block holds, so a second block has to be built.
  Take(17);
  if (PoolsSwitchedOff()) {
    EXPECT_EQ(pool.BlockCount(), 0u);  // plain heap calls
    GiveAllBack();
    return;
  }
  EXPECT_EQ(pool.BlockCount(), 2u);
  EXPECT_EQ(pool.Capacity(), 32u);
  EXPECT_EQ(pool.InUse(), 17u);
  GiveAllBack();
  EXPECT_EQ(pool.BlockCount(), 0u);
  EXPECT_EQ(pool.Capacity(), 0u);
  // The release starts the mark afresh: pairs on the emptied pool keep the
  // one block they need instead of freeing and building it each time.
  EXPECT_EQ(pool.HighWaterMark(), 0u);
  for (int round = 0; round < 3; ++round) {
    Take(1);
    GiveAllBack();
    EXPECT_EQ(pool.BlockCount(), 1u) << round;
  }
  // Rising past one block again gives everything back once more.
  Take(17);
  GiveAllBack();
  EXPECT_EQ(pool.BlockCount(), 0u);
}

TEST_F(KvFactoryBlocks, PoolThatStayedWithinOneBlockKeepsIt) {
  // Exactly one full block: the use reaches the block's size without passing it, so the block is
  // kept.
  Take(16);
  GiveAllBack();
  EXPECT_EQ(pool.BlockCount(), PoolsSwitchedOff() ? 0u : 1u);
  EXPECT_EQ(pool.InUse(), 0u);
}

TEST_F(KvFactoryBlocks, FreedElementsAreHandedOutAgain) {
  if (PoolsSwitchedOff()) GTEST_SKIP() << "plain heap calls";
  Take(3);
  void* last = elements.back();
  pool.Free(last);
  // The freed element leaves the list for now, otherwise GiveAllBack would free it a second time
  // if the check below failed to get it back.
  elements.pop_back();
  EXPECT_EQ(pool.Alloc(64), last);
  elements.push_back(last);
  GiveAllBack();
}

TEST_F(KvFactoryBlocks, TrimReleasesOnlyBlocksWhoseElementsAreAllFree) {
  if (PoolsSwitchedOff()) GTEST_SKIP() << "plain heap calls";
  Take(40);                       // three blocks: 16 + 16 + 8
  void* keep = elements.front();  // in the first block
  // With 39 of 40 elements free the pool is still not empty, so the three blocks stay until Trim
  // is called.
  for (std::size_t i = 1; i < elements.size(); ++i) pool.Free(elements[i]);
  elements.assign(1, keep);
  EXPECT_EQ(pool.BlockCount(), 3u);
  pool.Trim();
  EXPECT_EQ(pool.BlockCount(), 1u);
  EXPECT_EQ(pool.Capacity(), 16u);
  EXPECT_EQ(pool.InUse(), 1u);
  // One kept element and 15 new ones fill the block's 16 places, which shows that Trim left its
  // free elements usable.
  Take(15);  // the remaining elements of the kept block
  EXPECT_EQ(pool.BlockCount(), 1u);
  GiveAllBack();
}

TEST(KvFactory, GrowingPoolDoublesUpToTheBlockLimit) {
  if (PoolsSwitchedOff()) GTEST_SKIP() << "plain heap calls";
  KvFactory pool(48, 1000, true);
  std::vector<void*> e;
  // The first block holds 1000. Element 1001 asks for a doubled block of 2000, which the limit of
  // 65536 / 48 cuts to 1365.
  for (int i = 0; i < 1001; ++i) e.push_back(pool.Alloc(48));
  EXPECT_EQ(pool.Capacity(), 1000u + 1365u);
  EXPECT_EQ(pool.ElementsPerBlock(), 1365u);
  for (void* p : e) pool.Free(p);
  // 1001 in use never passed the next block's 1365: the blocks stay.
  EXPECT_EQ(pool.BlockCount(), 2u);
}

// Caps the address space a little above what the process maps now, so that a
// block of a gigabyte cannot be had.
void LimitAddressSpace() {
  // The first number in statm is the total mapped size in pages.
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  // 256 MiB of headroom lets small allocations, such as the exception's text, still succeed while
  // a gigabyte does not.
  rlim_t bytes = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
  rlimit limit{bytes, bytes};
  // The hard limit drops too and an ordinary process cannot raise it again, so call this in a
  // death test's child.
  setrlimit(RLIMIT_AS, &limit);
}

TEST(KvFactoryDeathTest, BlockThatCannotBeAllocatedIsAnErrorReport) {
  if (PoolsSwitchedOff()) GTEST_SKIP() << "plain heap calls";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the cap leaves";
#endif
  EXPECT_EXIT(
      {
        LimitAddressSpace();
        KvFactory huge(1u << 30, 1, false);
        try {
          // The first request makes the pool build its block, here a single element of 1 GiB.
          huge.Alloc(1);
        } catch (const KvException& e) {
          // Exit code 2 means a different message and 3 that nothing was thrown. _Exit skips exit
          // handlers and static destructors, which could otherwise change the result.
          std::_Exit(std::string(e.what()) == "\"allocatedP->allocatedP_!= 0\"" ? 0 : 2);
        }
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KvPoolFreeDeathTest, ABlockFreedTwiceIsAFatalReport) {
  if (!KvPoolClassesBuilt()) GTEST_SKIP() << "plain heap mode: the heap checks its own blocks";
  EXPECT_EXIT(
      {
        void* p = KvPoolAlloc(40);
        KvPoolFree(p);
        KvPoolFree(p);
      },
      ::testing::ExitedWithCode(1), "SYS ERR : KvPoolFree : INVALID BLOCK");
}

TEST(KvPoolExitDeathTest, ClassesGoOnceEmptyAfterExitBeganAndTheHeapServesLaterRequests) {
  if (!KvPoolClassesBuilt()) GTEST_SKIP() << "plain heap mode";
  // The callbacks and cleared arrays go first, because a block they still held would keep the
  // classes alive. The handler then finds one block in use and must leave the classes standing;
  // freeing that block takes them down. Codes 2, 3 and 4 tell which step failed.
  EXPECT_EXIT(
      {
        KvRunExitCallbacks();
        KvFreeClearedArrays();
        void* p = KvPoolAlloc(40);
        KvPoolExitHandler();
        if (!KvPoolClassesBuilt()) std::_Exit(2);  // destroyed while a block was in use
        KvPoolFree(p);
        if (KvPoolClassesBuilt()) std::_Exit(3);
        void* q = KvPoolAlloc(40);
        int header = KvPoolHeaderOf(q);
        std::memset(q, 1, 40);
        KvPoolFree(q);
        std::_Exit(header == int(KV_POOL_HEAP) ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KvAlloc, SizeZeroGivesNullAndCallocZeroFills) {
  EXPECT_EQ(KvAlloc(0), nullptr);
  KvFree(nullptr);
  auto* p = static_cast<unsigned char*>(KvAlloc(64));
  // Dirtying and freeing a block of the same size makes it likely that KvCalloc gets used memory,
  // so the zeros checked below were really written.
  std::memset(p, 0xFF, 64);
  KvFree(p);
  p = static_cast<unsigned char*>(KvCalloc(64));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(KvRealloc(p, 0), nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
// A released element stays inside its pool's block, which malloc still counts as allocated. The
// sanitizer can report the write only if the pool poisons the element; volatile keeps the compiler
// from dropping that write.
TEST(KvPoolSanitizerDeathTest, UseOfAReleasedElementIsReported) {
  if (!KvPoolClassesBuilt()) GTEST_SKIP() << "plain heap mode: the sanitizer sees malloc's blocks";
  EXPECT_DEATH(
      {
        auto* p = static_cast<volatile char*>(KvPoolAlloc(100));
        KvPoolFree(const_cast<char*>(p));
        p[10] = 1;
      },
      "use-after-poison");
}
#endif
