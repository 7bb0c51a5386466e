// The page pool and the limit of open files.
#include <filesystem>

#include "engine_state.h"
#include "fixture.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace fixture;

namespace {

class PagesTest : public EngineTest {};

TEST_F(PagesTest, RepeatedPageIsTheSameBuffer) {
  School().write(dir.path());
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  trv::PageBuffer *a = nullptr, *b = nullptr;
  ASSERT_EQ(trv::get_page(0, 1, &a), 0);
  ASSERT_EQ(trv::get_page(1, 1, &b), 0);
  EXPECT_NE(a, b);
  trv::PageBuffer* again = nullptr;
  ASSERT_EQ(trv::get_page(0, 1, &again), 0);
  EXPECT_EQ(again, a);
}

TEST_F(PagesTest, AllPagesPinnedGivesPageFault) {
  School().write(dir.path());
  std::filesystem::resize_file(dir / "a.dat", 117 * 256);  // pages of zeros up to 116
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  for (int p = 0; p < 16; ++p) {
    trv::PageBuffer* page = nullptr;
    ASSERT_EQ(trv::get_page(0, 100 + p, &page), 0);
    EXPECT_EQ(page->data[0] | page->data[4], 0);
    ++page->pins;
  }
  trv::PageBuffer* page = nullptr;
  EXPECT_EQ(trv::get_page(0, 1, &page), -902);
  EXPECT_EQ(reports(), std::vector<int>{-902});
  for (auto& p : trv::engine().pool.pages) p.pins = 0;
  EXPECT_EQ(trv::get_page(0, 1, &page), 0);
  trv_close();
  struct stat st {};
  stat((dir / "a.dat").c_str(), &st);
  EXPECT_EQ(st.st_size, 117 * 256);  // nothing is written
}

// Nine data files with eight descriptors: the clock sweep closes one, and
// it reopens when it is needed again.
TEST_F(PagesTest, NineFilesWithinTheDescriptorLimit) {
  Dbd d;
  for (int f = 0; f < 9; ++f) {
    const std::string name = "f" + std::to_string(f) + ".dat";
    d.file(name, 'd', 4, 16, 128);
    d.record(f, 16, 6, f, 1);
    d.field('n', 'l', 4, 0, 0, 0, 6, f);
    DataFile data{4, 16, 128, {}};
    for (int s = 1; s <= 9; ++s) {
      Bytes slot(16, 0);
      put16(slot, 0, f);
      put32(slot, 2, dba(f, s));
      put32(slot, 6, uint32_t(f * 100 + s));
      data.slot[s] = slot;
    }
    write_file(dir / name, data.bytes());
  }
  write_file(dir / "nine.dbd", d.bytes());
  ASSERT_EQ(trv_open(db_path("nine").c_str(), "o"), 0);
  auto open_data_files = [&] {
    int n = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (dirent* e = readdir(fds)) {
      char target[256] = {};
      std::string link = std::string("/proc/self/fd/") + e->d_name;
      if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind(dir.path(), 0) == 0 &&
          std::string(target).find(".dat") != std::string::npos)
        ++n;
    }
    closedir(fds);
    return n;
  };
  for (int round = 0; round < 2; ++round) {
    for (int f = 0; f < 9; ++f) {
      int count = 0;
      for (int st = trv_record_first(10000 + f, 0); st == 0; st = trv_record_next(0)) {
        int32_t v = 0;
        ASSERT_EQ(trv_read_field(f * 1000, &v, sizeof v, 0), 0);
        EXPECT_EQ(v, f * 100 + count + 1);
        ++count;
      }
      EXPECT_EQ(count, 9);
      EXPECT_LE(open_data_files(), 8);
      EXPECT_LE(trv::engine().open_files, 8);
    }
  }
  EXPECT_EQ(open_data_files(), 8);
  EXPECT_TRUE(reports().empty());
  trv_close();
  EXPECT_EQ(open_data_files(), 0);
}

TEST_F(PagesTest, PoolSizesAreFixedOnceThePoolsExist) {
  EXPECT_EQ(d_setpages(4, 1), 0);
  EXPECT_EQ(trv::engine().main_pages, 8);
  School().write(dir.path());
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  EXPECT_EQ(trv::engine().pool.pages.size(), 8u);
  EXPECT_EQ(d_setpages(16, 4), -20);
}

}  // namespace

namespace {

// A dictionary written on the old platform may name its files in another
// letter case than the folder holds them.
TEST_F(PagesTest, FileNamesIgnoreLetterCase) {
  School s;
  s.write(dir.path());
  put_text(s.dbd.t[0][0], 0, "A.DAT");
  write_file(dir / "school.dbd", s.dbd.bytes());
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  EXPECT_EQ(trv_record_first(10001, 0), 0);
  EXPECT_TRUE(reports().empty());
}

}  // namespace

namespace {

// Pages read through the block cache are the file's bytes wherever they fall:
// across blocks, at a short last block, past the end, in any order of reading
// and whatever the cache had to drop meanwhile.
TEST_F(PagesTest, BlockCacheReadsTheFileAsItIs) {
  constexpr size_t B = trv::BlockCache::kBlockBytes;
  const size_t size = 40 * B + 1000;  // more blocks than the cache keeps; a short last one
  Bytes file(size);
  for (size_t i = 0; i < size; ++i) file[i] = uint8_t((i * 7919) >> 5 ^ i);
  write_file(dir / "f.dat", file);
  const int fd = ::open((dir / "f.dat").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  trv::BlockCache cache;
  struct Case {
    size_t each, count;
    off_t offset;
  };
  std::vector<Case> cases = {
      {3812, 1, 0},                   // within the first block
      {3812, 1, off_t(17 * 3812)},    // across the first two blocks
      {3812, 3, off_t(B - 100)},      // several buffers across a block's end
      {512, 4, off_t(39 * B + 900)},  // into the short last block and past the end
      {290, 1, off_t(size - 10)},     // the last bytes
      {290, 1, off_t(size)},          // nothing past the end
      {290, 2, off_t(size + 3 * B)},  // nor further on
      {3812, 1, off_t(5 * 3812)},     // again, after the cache moved on
  };
  for (size_t k = 0; k < 600; ++k)  // pages all over the file, in a scrambled order
    cases.push_back({3812, 1 + k % 2, off_t(((k * 104729) % (size / 3812)) * 3812)});
  for (const Case& c : cases) {
    std::vector<Bytes> bufs(c.count, Bytes(c.each, 0xEE));
    std::vector<uint8_t*> ptrs;
    for (auto& b : bufs) ptrs.push_back(b.data());
    const ssize_t r = cache.read(3, fd, ptrs.data(), c.count, c.each, c.offset);
    const size_t want = size_t(c.offset) >= size ? 0 : std::min(c.count * c.each, size - size_t(c.offset));
    ASSERT_EQ(r, ssize_t(want)) << "at " << c.offset;
    for (size_t i = 0; i < want; ++i)
      ASSERT_EQ(bufs[i / c.each][i % c.each], file[size_t(c.offset) + i]) << "at " << c.offset << " + " << i;
  }
  // Another file of the same blocks is its own, and a failed read says so.
  Bytes other(B, 0x5A);
  write_file(dir / "g.dat", other);
  const int gd = ::open((dir / "g.dat").c_str(), O_RDONLY);
  uint8_t byte = 0;
  uint8_t* one[] = {&byte};
  EXPECT_EQ(cache.read(4, gd, one, 1, 1, 0), 1);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(cache.read(5, -1, one, 1, 1, 0), -1);
  ::close(gd);
  ::close(fd);
}

}  // namespace
