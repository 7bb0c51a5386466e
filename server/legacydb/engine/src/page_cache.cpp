// The main page pool: a fixed number of page buffers found by binary search
// over an array kept sorted by (file, page), replaced by a second-chance
// clock that never takes a pinned page. Pages are only read: a page beyond
// the end of its file is refused (TRV_ERR_READ_ONLY) but for the root of a
// key never used, which reads as an empty node; the tail of a short last
// page, after the slots its header counts, is padded with zeros. A reader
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
      if (pool.checked.buffer == &p) pool.checked.disarm();  // its next use counts again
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
  pool.forget_checked_in(&v);  // it held the page it replaces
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

// Reads the pages page, page + 1, ... of the open file `file` into `count`
// buffers of its page size in one call where it can: the bytes read, -1 on
// failure.
ssize_t read_pages(int file, int32_t page, uint8_t* const* bufs, int count) {
  Engine& e = engine();
  const FileEntry& f = e.files[size_t(file)];
  const size_t size = size_t(f.page_size);
  const off_t offset = off_t(page) * off_t(size);
  // A scan's window is read as it stands; a few pages come from their block.
  const bool whole = size * size_t(count) >= BlockCache::kBlockBytes;
  ssize_t r = -1;
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (whole) {
      r = os::read_at_into(f.fd, bufs, size_t(count), size, offset);
      note_read(r);
    } else {
      r = e.pool.blocks.read(file, f.fd, bufs, size_t(count), size, offset);
    }
    if (r >= 0) break;
  }
  e.descriptors[size_t(f.fd)].referenced = true;
  return r;
}

// The buffers of `pages`, each at least `size` bytes.
void size_buffers(PageBuffer* const* pages, int count, size_t size, uint8_t** bufs) {
  for (int k = 0; k < count; ++k) {
    std::vector<uint8_t>& data = pages[k]->data;
    if (data.size() < size) data.resize(size);
    bufs[k] = data.data();
  }
}

// Reads the pages page, page + 1, ... into the buffers of run; a page after
// the first that does not come in full is forgotten, and read again alone
// when it is asked for.
int read_run(int file, int32_t page, const int* run, int count) {
  Engine& e = engine();
  PagePool& pool = e.pool;
  const FileEntry& f = e.files[size_t(file)];
  const size_t size = size_t(f.page_size);
  PageBuffer* pages[READ_AHEAD];
  uint8_t* bufs[READ_AHEAD];
  for (int k = 0; k < count; ++k) pages[k] = &pool.pages[size_t(run[k])];
  int st = open_file(file);
  if (st != 0) return st;
  size_buffers(pages, count, size, bufs);
  const ssize_t r = read_pages(file, page, bufs, count);
  int kept = 1;
  for (int k = 1; k < count; ++k) {
    if (r >= 0 && size_t(r) >= size * size_t(k + 1))
      ++kept;
    else
      forget(pool, run[k]);
  }
  if (r < 0) return trv_error(TRV_ERR_SYSTEM);
  if (r == 0 && page == 1 && size_t(file) < e.headers.size() && e.headers[size_t(file)].never_used) {
    // The root of a key never used: an empty node, read as the file
    // would hold it once a writer had extended it.
    std::memset(bufs[0], 0, size);
    return 0;
  }
  if (r == 0) {
    // The page lies beyond the end of the file. Every file is opened
    // read-only, so it cannot be extended as a writer would: the file was
    // cut short, and its page of zeros would read as an empty node or free
    // slots.
    if (e.place.kind == Engine::Place::None || e.place.file != file)
      note_place(Engine::Place::Page, file, uint32_t(page));
    return trv_error(TRV_ERR_READ_ONLY);
  }
  if (size_t(r) < size) std::memset(bufs[0] + r, 0, size - size_t(r));  // a short last page
  pool.next_file = file;
  pool.next_page = page + kept;
  if (e.options & OPT_CLOSE_EACH) close_file(file);
  return 0;
}

// The scan window's buffer of (file, page), null when the window does not hold it.
const PageBuffer* in_window(const PagePool& pool, int file, int32_t page) {
  const ScanWindow& w = pool.window;
  if (w.file != file || page < w.first || page - w.first >= w.count) return nullptr;
  return &w.pages[size_t(page - w.first)];
}

// A scan's run: about 256 KiB, in at most 64 pages.
constexpr int WINDOW_BYTES = 256 * 1024, WINDOW_PAGES = 64;

// Reads pages page .. page + count - 1 of the open file `file` into the
// scan's window: the pages that came in full, 0 when none did (the window
// then holds nothing).
int fill_window(int file, int32_t page, int count) {
  Engine& e = engine();
  PagePool& pool = e.pool;
  ScanWindow& w = pool.window;
  const size_t size = size_t(e.files[size_t(file)].page_size);
  if (w.pages.empty()) w.pages.resize(WINDOW_PAGES);  // once: checked slots point into them
  w.file = -1;
  w.count = 0;
  PageBuffer* pages[WINDOW_PAGES];
  uint8_t* bufs[WINDOW_PAGES];
  for (int k = 0; k < WINDOW_PAGES; ++k) {
    PageBuffer& b = w.pages[size_t(k)];
    b.file = -1;
    b.page = -1;
    b.referenced = false;
    pool.forget_checked_in(&b);  // it held the page it replaces
    pages[k] = &b;
  }
  size_buffers(pages, count, size, bufs);
  const ssize_t r = read_pages(file, page, bufs, count);
  if (r <= 0) return 0;
  w.file = file;
  w.first = page;
  w.count = std::min(count, int(size_t(r) / size));
  for (int k = 0; k < w.count; ++k) {
    w.pages[size_t(k)].file = file;
    w.pages[size_t(k)].page = page + k;
  }
  return w.count;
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
  // The header tells what the file must hold: a file cut short is found
  // before any of its pages is read.
  FileHeader* h = nullptr;
  if (const int st = read_header(file, &h); st != 0) return st;
  const int victim = choose_victim(pool);
  if (victim < 0) return trv_error(TRV_ERR_PAGE_FAULT);
  if (const PageBuffer* held = in_window(pool, file, page)) {
    // A walk that follows a scan through the same file asks for the pages
    // the scan has just read: they are taken from its window, not read again.
    place(pool, victim, file, page);
    std::vector<uint8_t>& data = pool.pages[size_t(victim)].data;
    const size_t size = size_t(e.files[size_t(file)].page_size);
    if (data.size() < size) data.resize(size);
    std::memcpy(data.data(), held->data.data(), size);
    pool.last = victim;
    *out = &pool.pages[size_t(victim)];
    return 0;
  }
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

int get_scan_page(int file, int32_t page, int32_t last, PageBuffer** out) {
  Engine& e = engine();
  PagePool& pool = e.pool;
  ScanWindow& w = pool.window;
  if (in_window(pool, file, page)) {
    *out = &w.pages[size_t(page - w.first)];
    (*out)->referenced = true;
    return 0;
  }
  // A run starts only where the last one, or the pool's last read from
  // disk, ended: a scan's first page, or a page after another reader's, is
  // read alone, and nested scans do not take each other's window. A file
  // closed after each access, or not open, is left to get_page.
  const bool follows =
      (w.file == file && page == w.first + w.count) || (pool.next_file == file && page == pool.next_page);
  const FileEntry& f = e.files[size_t(file)];
  if (!follows || f.state != 'o' || (e.options & OPT_CLOSE_EACH) || size_t(file) >= e.headers.size() ||
      is_cached(pool, file, page))
    return get_page(file, page, out);
  const int most = std::min(WINDOW_PAGES, std::max(1, WINDOW_BYTES / int(f.page_size)));
  const int64_t whole = e.headers[size_t(file)].whole_pages;
  const int count = int(std::min<int64_t>({most, whole - page, int64_t(last) - page + 1}));
  if (count < 2 || fill_window(file, page, count) == 0) return get_page(file, page, out);
  *out = &w.pages[0];
  (*out)->referenced = true;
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
