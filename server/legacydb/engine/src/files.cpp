// Open data and key files: at most `max_files` at once, the least recently
// used one closed by a clock sweep over the descriptor table.
#include "engine_state.h"
#include "os_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace trv {
namespace {

// The slots a data file of `size` bytes holds whole: those of its full
// pages after page 0, and those of a short last page that it holds to
// their end.
int64_t whole_slots_in(const FileEntry& f, int64_t size) {
  if (size <= f.page_size || f.slots <= 0 || f.slot_size <= 0) return 0;
  const int64_t pages = size / f.page_size - 1, rest = size % f.page_size;
  const int64_t tail = rest > 4 ? std::min<int64_t>((rest - 4) / f.slot_size, f.slots) : 0;
  return pages * f.slots + tail;
}

// The number of merged file `file` within its database.
int file_in_db(int file) {
  for (const DbEntry& db : engine().dbs)
    if (file >= db.ffile && file < db.ffile + db.nfiles) return file - db.ffile;
  return file;
}

// The fixed text, then the file and the system's reason on a line of their
// own: the reason is gone once an error hook has run.
int open_failed(const std::string& name, int err) {
  const std::string text = std::string(trv_status_text(TRV_ERR_OPEN_FILE)) + "\n" + name + ": " + std::strerror(err);
  errno = err;
  return report_error(TRV_ERR_OPEN_FILE, text.c_str());
}

}  // namespace

int open_file(int file) {
  Engine& e = engine();
  FileEntry& f = e.files[file];
  if (f.state != 'c') return 0;
  while (e.open_files >= e.max_files && close_lru_file()) {
  }
  // Data and key files are only ever read: the conversion must leave the old
  // database exactly as it found it.
  int fd;
  while ((fd = os::open_read_only_any_case(f.name.c_str())) < 0) {
    // Only a lack of descriptors is helped by closing others.
    if ((errno != EMFILE && errno != ENFILE) || !close_lru_file()) return open_failed(f.name, errno);
  }
  if (static_cast<size_t>(fd) >= e.descriptors.size()) e.descriptors.resize(size_t(fd) + 5);
  e.descriptors[fd] = {file, true};
  f.fd = fd;
  if (e.pool.checked.file == file) e.pool.checked.fd = fd;
  f.state = 'o';
  ++e.open_files;
  return 0;
}

int close_file(int file) {
  Engine& e = engine();
  FileEntry& f = e.files[file];
  if (f.state != 'o') return 0;
  e.descriptors[f.fd] = {};
  if (e.options & OPT_SYNC) os::sync_fd(f.fd);
  f.flags &= ~1;
  int rc = os::close_fd(f.fd);
  f.fd = -1;
  if (e.pool.checked.file == file) e.pool.checked.fd = -1;
  f.state = 'c';
  --e.open_files;
  return rc < 0 ? trv_error(TRV_ERR_CLOSE_FILE) : 0;
}

bool close_lru_file() {
  Engine& e = engine();
  const int n = static_cast<int>(e.descriptors.size());
  if (n == 0) return false;
  if (e.sweep >= n) e.sweep = 0;
  const int start = e.sweep;
  bool seen_open = false;
  while (e.descriptors[e.sweep].file == -1 || e.descriptors[e.sweep].referenced) {
    DescriptorEntry& d = e.descriptors[e.sweep];
    if (d.file != -1) seen_open = true;
    d.referenced = false;
    if (e.sweep == e.pool.checked.fd) e.pool.checked.disarm();  // its next use counts again
    e.sweep = (e.sweep + 1) % n;
    if (e.sweep == start && !seen_open) break;
  }
  if (!seen_open && e.descriptors[e.sweep].file == -1) return false;
  int file = e.descriptors[e.sweep].file;
  e.sweep = (e.sweep + 1) % n;
  close_file(file);
  return true;
}

void close_all_files() {
  Engine& e = engine();
  for (size_t i = 0; i < e.files.size(); ++i) close_file(static_cast<int>(i));
}

int load_header(int file, FileHeader** out) {
  Engine& e = engine();
  if (e.headers.size() < e.files.size()) e.headers.resize(e.files.size());
  FileHeader& h = e.headers[file];
  *out = &h;
  if (h.next != 0) return 0;
  e.pool.forget_checked();  // they were checked against the header it replaces
  // A record or page of this file being read stays the place to report.
  const Engine::Place outer = e.place;
  if (outer.file != file) note_place(Engine::Place::Header, file, 0);
  int st = open_file(file);
  if (st != 0) {
    h = {};
    return st;
  }
  const FileEntry& f = e.files[file];
  uint8_t buf[12];
  ssize_t r = os::read_at(f.fd, buf, sizeof buf, 0);
  note_read(r);
  const off_t size = os::size_of(f.fd);
  e.descriptors[f.fd].referenced = true;
  if (e.options & OPT_CLOSE_EACH) close_file(file);
  if (r < 12 || size < 0) {
    h = {};
    return trv_error(TRV_ERR_READ);
  }
  const int32_t next = le32(buf + 4);
  if (next < 0) {
    h = {};
    return trv_error(TRV_ERR_READ);
  }
  // "next" promises slots (data file) or pages (key file) below it; a file
  // too short to hold them all was cut, and what is missing must not read
  // as zeros. The report names the first slot or page that is not whole.
  // A key file that holds its header page only and gave out no page beyond
  // the root is a key never used: its root reads as an empty node.
  const int64_t have = int64_t(size);
  const bool never_used = f.type == 'k' && have <= f.page_size && next <= 2;
  if (f.type == 'd' && next > 1) {
    const int64_t whole_slots = whole_slots_in(f, have);
    if (whole_slots < int64_t(next) - 1) {
      h = {};
      note_place(Engine::Place::Record, file,
                 db_address(file_in_db(file)) << 24 | db_address(std::min<int64_t>(whole_slots + 1, 0xFFFFFF)));
      return trv_error(TRV_ERR_READ);
    }
  } else if (f.type == 'k' && !never_used && have / f.page_size < next) {
    h = {};
    note_place(Engine::Place::Page, file, uint32_t(have / f.page_size));
    return trv_error(TRV_ERR_READ_ONLY);
  }
  h.never_used = never_used;
  h.slot_end = f.type == 'd' ? next : 0;
  h.chain = le32(buf);
  h.next = next;
  h.stamp = le32(buf + 8);
  h.whole_pages = int32_t(std::min<int64_t>(int64_t(size) / f.page_size, INT32_MAX));
  e.place = outer;
  return 0;
}

}  // namespace trv

int trv_set_files(int count) {
  trv::ensure_defaults();
  trv::Engine& e = trv::engine();
  trv::set_status(0);
  if (count >= 1 && count <= 255) {
    if (!e.dbs.empty()) trv::close_all_files();
    e.max_files = count;
  }
  return 0;
}
