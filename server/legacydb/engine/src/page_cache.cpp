// The main page pool: a fixed number of page buffers found by binary search
// over an array kept sorted by (file, page), replaced by a second-chance
// clock that never takes a pinned page. Pages are only read: a page beyond
// the end of its file is served as zeros and never written back. A reader
// going through a file in order gets its next pages in the same read.
#include "engine_state.h"
#include "os_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trv {
namespace {

bool before(const PageBuffer& p, int file, int32_t page) { return p.file < file || (p.file == file && p.page < page); }

// Position in the sorted array of the first page not before (file, page).
size_t lower_position(const PagePool& pool, int file, int32_t page) {
  auto it = std::lower_bound(pool.sorted.begin(), pool.sorted.end(), 0,
                             [&](int idx, int) { return before(pool.pages[idx], file, page); });
  return size_t(it - pool.sorted.begin());
}

// A reader that asks for the page after the last one read from disk reads
// on in order (a scan): its next pages come with it in one call.
constexpr int READ_AHEAD = 8;

bool is_cached(const PagePool& pool, int file, int32_t page) {
  const size_t pos = lower_position(pool, file, page);
  if (pos >= pool.sorted.size()) return false;
  const PageBuffer& p = pool.pages[size_t(pool.sorted[pos])];
  return p.file == file && p.page == page;
}

// A buffer to reuse: referenced pages get a second chance, pinned ones stay.
int choose_victim(PagePool& pool) {
  const int n = static_cast<int>(pool.pages.size());
  for (int step = 0; step < 2 * n; ++step) {
    PageBuffer& p = pool.pages[size_t(pool.hand)];
    const int here = pool.hand;
    pool.hand = (pool.hand + 1) % n;
    if (p.pins > 0) continue;
    if (p.referenced) {
      p.referenced = false;
      continue;
    }
    return here;
  }
  return -1;
}

void place(PagePool& pool, int idx, int file, int32_t page) {
  pool.sorted.erase(std::find(pool.sorted.begin(), pool.sorted.end(), idx));
  PageBuffer& v = pool.pages[size_t(idx)];
  v.file = file;
  v.page = page;
  pool.sorted.insert(pool.sorted.begin() + long(lower_position(pool, file, page)), idx);
  v.referenced = true;
  v.modified = false;
  v.load = ++pool.loads;  // whatever was checked in this buffer no longer holds
}

// A buffer whose read failed must not look cached.
void forget(PagePool& pool, int idx) {
  place(pool, idx, -1, -1);
  pool.pages[size_t(idx)].referenced = false;
}

// A buffer nobody has used since the clock last passed it, found without
// moving the clock: reading ahead takes no page a reader may still hold.
int spare_buffer(const PagePool& pool) {
  const int n = static_cast<int>(pool.pages.size());
  for (int step = 0, i = pool.hand; step < n; ++step, i = (i + 1) % n) {
    const PageBuffer& p = pool.pages[size_t(i)];
    if (p.pins == 0 && !p.referenced) return i;
  }
  return -1;
}

// Buffers for the pages after `page` that a sequential reader will want
// next: pages the file holds in full and the pool does not, at most half
// the pool. run[0] is the page's own buffer; the count of buffers in run.
int plan_run(PagePool& pool, int file, int32_t page, int* run) {
  Engine& e = engine();
  if (file != pool.next_file || page != pool.next_page || size_t(file) >= e.headers.size()) return 1;
  const int32_t whole = e.headers[size_t(file)].whole_pages;
  const int limit = std::min(READ_AHEAD, int(pool.pages.size()) / 2);
  int count = 1;
  ++pool.pages[size_t(run[0])].pins;  // so that no buffer is chosen twice
  for (; count < limit && page + count < whole && !is_cached(pool, file, page + count); ++count) {
    const int idx = spare_buffer(pool);
    if (idx < 0) break;
    ++pool.pages[size_t(idx)].pins;
    run[count] = idx;
  }
  for (int k = 0; k < count; ++k) --pool.pages[size_t(run[k])].pins;
  return count;
}

// Reads the pages page, page + 1, ... into the buffers of run; a page after
// the first that does not come in full is forgotten, and read again alone
// when it is asked for.
int read_run(int file, int32_t page, const int* run, int count) {
  Engine& e = engine();
  PagePool& pool = e.pool;
  int st = open_file(file);
  if (st != 0) return st;
  const FileEntry& f = e.files[size_t(file)];
  const size_t size = size_t(f.page_size);
  uint8_t* bufs[READ_AHEAD];
  for (int k = 0; k < count; ++k) {
    std::vector<uint8_t>& data = pool.pages[size_t(run[k])].data;
    if (data.size() < size) data.resize(size);
    bufs[k] = data.data();
  }
  ssize_t r = -1;
  for (int attempt = 0; attempt < 6; ++attempt) {
    r = os::read_at_into(f.fd, bufs, size_t(count), size, off_t(page) * off_t(size));
    if (r >= 0) break;
  }
  e.descriptors[size_t(f.fd)].referenced = true;
  int kept = 1;
  for (int k = 1; k < count; ++k) {
    if (r >= 0 && size_t(r) >= size * size_t(k + 1))
      ++kept;
    else
      forget(pool, run[k]);
  }
  if (r < 0) return trv_error(-901);
  if (size_t(r) < size) {
    if (e.options & OPT_READONLY) return trv_error(-939);
    std::memset(bufs[0] + r, 0, size - size_t(r));
  }
  pool.next_file = file;
  pool.next_page = page + kept;
  if (e.options & OPT_CLOSE_EACH) close_file(file);
  return 0;
}

}  // namespace

void create_pools() {
  Engine& e = engine();
  e.pool = {};
  e.pool.pages.resize(size_t(e.main_pages));
  for (int i = 0; i < e.main_pages; ++i) e.pool.sorted.push_back(i);
  e.pools_exist = true;
}

void drop_pools() {
  Engine& e = engine();
  e.pool = {};
  e.pools_exist = false;
}

int get_page(int file, int32_t page, PageBuffer** out) {
  Engine& e = engine();
  PagePool& pool = e.pool;
  if (pool.last >= 0) {
    PageBuffer& p = pool.pages[size_t(pool.last)];
    if (p.file == file && p.page == page) {
      p.referenced = true;
      *out = &p;
      return 0;
    }
  }
  size_t pos = lower_position(pool, file, page);
  if (pos < pool.sorted.size()) {
    int idx = pool.sorted[pos];
    PageBuffer& p = pool.pages[size_t(idx)];
    if (p.file == file && p.page == page) {
      p.referenced = true;
      pool.last = idx;
      *out = &p;
      return 0;
    }
  }
  const int victim = choose_victim(pool);
  if (victim < 0) return trv_error(-902);
  int run[READ_AHEAD] = {victim};
  const int count = plan_run(pool, file, page, run);
  for (int k = 0; k < count; ++k) place(pool, run[k], file, page + k);
  // A page read ahead counts as used only once it is asked for.
  for (int k = 1; k < count; ++k) pool.pages[size_t(run[k])].referenced = false;
  pool.last = victim;
  const int st = read_run(file, page, run, count);
  if (st != 0) {
    for (int k = 0; k < count; ++k) forget(pool, run[k]);
    pool.last = -1;
    return st;
  }
  *out = &pool.pages[size_t(victim)];
  return 0;
}

}  // namespace trv

int d_setpages(int main_pages, int log_pages) {
  trv::ensure_defaults();
  trv::Engine& e = trv::engine();
  trv::set_status(0);
  if (e.pools_exist) return trv_error(-20);
  e.main_pages = std::max(main_pages, 8);
  e.log_pages = std::max(log_pages, 2);
  return 0;
}
