// The main page pool: a fixed number of page buffers found by binary search
// over an array kept sorted by (file, page), replaced by a second-chance
// clock that never takes a pinned page. Pages are only read: a page beyond
// the end of its file is served as zeros and never written back.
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

int read_page(PageBuffer& p) {
  Engine& e = engine();
  int st = open_file(p.file);
  if (st != 0) return st;
  const FileEntry& f = e.files[p.file];
  const size_t size = size_t(f.page_size);
  const off_t offset = off_t(p.page) * off_t(size);
  ssize_t r = -1;
  for (int attempt = 0; attempt < 6; ++attempt) {
    r = os::read_at(f.fd, p.data.data(), size, offset);
    if (r >= 0) break;
  }
  e.descriptors[f.fd].referenced = true;
  if (r < 0) return trv_error(TRV_ERR_SYSTEM);
  if (size_t(r) < size) {
    if (e.options & OPT_READONLY) return trv_error(TRV_ERR_READ_ONLY);
    std::memset(p.data.data() + r, 0, size - size_t(r));
  }
  if (e.options & OPT_CLOSE_EACH) close_file(p.file);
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
  // Choose a victim: referenced pages get a second chance, pinned ones stay.
  const int n = static_cast<int>(pool.pages.size());
  int victim = -1;
  for (int step = 0; step < 2 * n && victim < 0; ++step) {
    PageBuffer& p = pool.pages[size_t(pool.hand)];
    int here = pool.hand;
    pool.hand = (pool.hand + 1) % n;
    if (p.pins > 0) continue;
    if (p.referenced) {
      p.referenced = false;
      continue;
    }
    victim = here;
  }
  if (victim < 0) return trv_error(TRV_ERR_PAGE_FAULT);
  auto old = std::find(pool.sorted.begin(), pool.sorted.end(), victim);
  pool.sorted.erase(old);
  PageBuffer& v = pool.pages[size_t(victim)];
  v.file = file;
  v.page = page;
  pool.sorted.insert(pool.sorted.begin() + long(lower_position(pool, file, page)), victim);
  const size_t size = size_t(e.files[file].page_size);
  if (v.data.size() < size) v.data.resize(size);
  v.referenced = true;
  v.modified = false;
  pool.last = victim;
  int st = read_page(v);
  if (st != 0) {
    // A failed read must not leave a page that looks cached.
    pool.sorted.erase(std::find(pool.sorted.begin(), pool.sorted.end(), victim));
    v.file = -1;
    v.page = -1;
    v.referenced = false;
    pool.sorted.insert(pool.sorted.begin(), victim);
    pool.last = -1;
    return st;
  }
  *out = &v;
  return 0;
}

}  // namespace trv

int d_setpages(int main_pages, int log_pages) {
  trv::ensure_defaults();
  trv::Engine& e = trv::engine();
  trv::set_status(0);
  if (e.pools_exist) return trv_error(TRV_ERR_SETPAGES_AFTER_OPEN);
  e.main_pages = std::max(main_pages, 8);
  e.log_pages = std::max(log_pages, 2);
  return 0;
}
