// Key scans over the B-tree key files: first, last, next and previous.
// Node page: u32 time, i16 n, n entries of the file's entry size, then the
// child after the last entry. Entry: i32 child (-1 in a leaf), i16 key
// number, key value, u32 db_address. Node counts, child pages and the depth
// come from disk and are checked before use (TRV_ERR_KEY_FILE).
#include "engine_state.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace trv {
namespace {

struct Context {
  KeyCursor* c = nullptr;
  int field = 0;
  int key_number = 0;  // relative to its database, as stored in the entries
  int length = 0;
  int entry_size = 0;
  int capacity = 0;
  bool unique = false;
  int file = 0;
};

// One node inside its cached page: valid until the next page is fetched,
// so every scan step is done with a node before it reads the next one.
struct Node {
  int n = 0;
  const uint8_t* body = nullptr;  // the n entries and the trailing child
  const Context* k = nullptr;
  const uint8_t* entry(int i) const { return body + size_t(i) * size_t(k->entry_size); }
  int key_number(int i) const { return le16(entry(i) + 4); }
  const uint8_t* value(int i) const { return entry(i) + 6; }
  db_address address(int i) const { return le32u(entry(i) + 6 + k->length); }
  int32_t child(int i) const { return i < n ? le32(entry(i)) : le32(entry(n)); }
};

int read_node(const Context& k, int32_t page, Node& node) {
  PageBuffer* p = nullptr;
  note_place(Engine::Place::Page, k.file, uint32_t(page));
  int st = get_page(k.file, page, &p);
  if (st != 0) return st;
  const int n = le16(p->data.data() + 4);
  if (n < 0 || n > k.capacity) return trv_error(TRV_ERR_KEY_FILE);
  node.n = n;
  node.k = &k;
  node.body = p->data.data() + 6;
  return 0;
}

// A child page must lie inside the tree and below the path's capacity.
int check_child(const Context& k, int32_t child, int next_level) {
  FileHeader* h = nullptr;
  int st = read_header(k.file, &h);
  if (st != 0) return st;
  if (child < 1 || child >= h->next || next_level >= k.c->depth) return trv_error(TRV_ERR_KEY_FILE);
  return 0;
}

int compare(const Context& k, const uint8_t* value, std::optional<db_address> address, const Node& node, int i) {
  int d = k.key_number - node.key_number(i);
  if (d != 0) return d;
  d = compare_field(k.field, value, node.value(i));
  if (d != 0 || !address) return d;
  return compare_dba(*address, node.address(i));
}

// One level of a descent from the root: the node at `page` (a child page is
// checked first), or TRV_NOT_FOUND with the cursor Off when the node is empty.
int descend(const Context& k, int32_t page, int level, Node& node) {
  if (level > 0) {
    const int st = check_child(k, page, level);
    if (st != 0) return st;
  }
  int st = read_node(k, page, node);
  if (st != 0) return st;
  // Entries are kept in key-number order, each of a key kept in this file:
  // anything else is damage that would hide a key's entries behind another
  // key's, or make them no key's at all.
  const std::vector<int>& kept = engine().file_keys[size_t(k.file)];
  for (int i = 0; i < node.n; ++i) {
    const int number = node.key_number(i);
    if ((i > 0 && number < node.key_number(i - 1)) || !std::binary_search(kept.begin(), kept.end(), number))
      return trv_error(TRV_ERR_KEY_FILE);
  }
  if (node.n == 0) {
    // Only the root may be empty, and then the file holds no other page in
    // use: an empty root over pages that are neither free nor reachable is
    // a damaged root, not an empty index.
    FileHeader* h = nullptr;
    if ((st = read_header(k.file, &h)) != 0) return st;
    note_place(Engine::Place::Page, k.file, uint32_t(page));
    if (level > 0 || (h->next > 2 && h->chain == -1)) return trv_error(TRV_ERR_KEY_FILE);
    k.c->state = CursorState::Off;
    k.c->top = 0;
    return TRV_NOT_FOUND;
  }
  return 0;
}

void take(const Context& k, const Node& node, int i) {
  std::memcpy(k.c->saved.data(), node.value(i), size_t(k.length));
  k.c->saved_address = node.address(i);
}

// Whether the slot holds a record of merged type `rec` stored in key
// field `f`: every record for a key that is not optional, those whose bit
// of the key is set for an optional one.
bool stored_in_key(const uint8_t* slot, int rec, const FieldEntry& f) {
  if (slot_record_index(slot) != rec - cur_db().frec) return false;
  const int bit = (uint16_t(f.flags) >> 10) - 1;  // the top six bits hold the bit + 1
  if (bit < 0) return true;
  const int at = (engine().records[size_t(rec)].flags & 1 ? 14 : 6) + bit / 8;
  return (slot[at] & (0x80 >> (bit % 8))) != 0;
}

// A key without entries while records of its type are stored in it lost
// them (a key file cut back to its header page, a root whose entries are
// gone): damage, not an empty index. Looked at once per key and open: the
// files are only read.
int key_may_be_empty(const Context& k) {
  KeyCursor& c = *k.c;
  if (c.seen_empty) return TRV_NOT_FOUND;
  Engine& e = engine();
  const FieldEntry& f = e.fields[size_t(k.field)];
  const int file = e.records[size_t(f.record)].file;
  FileHeader* h = nullptr;
  int st = read_header(file, &h);
  if (st != 0) return st;
  const FileEntry& df = e.files[size_t(file)];
  const int32_t end = std::min(h->next, int32_t(0x1000000));
  const db_address file_bits = db_address(file - cur_db().ffile) << 24;
  for (int32_t s = 1; s < end;) {
    PageBuffer* page = nullptr;
    if ((st = get_page(file, (s - 1) / df.slots + 1, &page)) != 0) return st;
    for (const int32_t page_end = std::min(end, s - (s - 1) % df.slots + df.slots); s < page_end; ++s) {
      const uint8_t* slot = slot_in_page(*page, df, s);
      if (slot_is_sound(slot, file_bits | db_address(s), file) && stored_in_key(slot, f.record, f)) {
        note_place(Engine::Place::Page, k.file, 1);
        return trv_error(TRV_ERR_KEY_FILE);
      }
    }
  }
  c.seen_empty = true;
  return TRV_NOT_FOUND;
}

int find_end(const Context& k, bool first) {
  KeyCursor& c = *k.c;
  std::vector<uint8_t> value(size_t(k.length));
  db_address address = 0;
  int matched = -1;
  int32_t page = 1;
  Node node;
  for (int level = 0;; ++level) {
    const int st = descend(k, page, level, node);
    if (st != 0) return st;
    int pos;
    if (first) {
      pos = 0;
      while (pos < node.n && node.key_number(pos) < k.key_number) ++pos;
    } else {
      pos = node.n - 1;
      while (pos >= 0 && node.key_number(pos) > k.key_number) --pos;
    }
    c.path[size_t(level)] = {page, pos};
    if (pos >= 0 && pos < node.n && node.key_number(pos) == k.key_number) {
      std::memcpy(value.data(), node.value(pos), value.size());
      address = node.address(pos);
      matched = level;
    }
    const int32_t child = node.child(first ? pos : pos + 1);
    if (child == -1) break;
    page = child;
  }
  if (matched < 0) {
    c.top = 0;
    c.state = CursorState::Off;
    return TRV_NOT_FOUND;
  }
  c.top = matched;
  std::memcpy(c.saved.data(), value.data(), value.size());
  c.saved_address = address;
  c.state = CursorState::Saved;
  return 0;
}

// The first or last entry of the key; a key found empty is checked first.
int first_last(const Context& k, bool first) {
  const int st = find_end(k, first);
  return st == TRV_NOT_FOUND ? key_may_be_empty(k) : st;
}

int relocate(const Context& k, const std::vector<uint8_t>& arg, std::optional<db_address> address) {
  KeyCursor& c = *k.c;
  int remembered = -1;
  int32_t page = 1;
  Node node;
  for (int level = 0;; ++level) {
    const int st = descend(k, page, level, node);
    if (st != 0) return st;
    int lo = 0, hi = node.n - 1, mid = 0, cmp = 0;
    bool equal = false, stop = false;
    while (lo <= hi) {
      mid = (lo + hi) / 2;
      cmp = compare(k, arg.data(), address, node, mid);
      if (cmp < 0) {
        hi = mid - 1;
      } else if (cmp > 0) {
        lo = mid + 1;
      } else {
        equal = true;
        stop = mid == 0 || k.unique || address.has_value();
        if (!stop)
          while (mid > 0 && compare(k, arg.data(), address, node, mid - 1) == 0) --mid;
        break;
      }
    }
    const int pos = (!equal && cmp > 0) ? mid + 1 : mid;
    c.path[size_t(level)] = {page, pos};
    if (equal) {
      take(k, node, pos);
      if (stop) {
        c.top = level;
        c.state = CursorState::OnEntry;
        return 0;
      }
      remembered = level;
    }
    const int32_t child = node.child(pos);
    if (child == -1) {
      if (remembered >= 0) {
        c.top = remembered;
        c.state = CursorState::OnEntry;
        return 0;
      }
      take(k, node, pos > 0 ? pos - 1 : 0);
      c.top = level;
      c.state = CursorState::Between;
      return TRV_NOT_FOUND;
    }
    page = child;
  }
}

int next_prev(const Context& k, bool next) {
  KeyCursor& c = *k.c;
  if (c.state == CursorState::Unset || c.state == CursorState::Off) return first_last(k, next);
  if (c.state == CursorState::Saved) {
    int st = relocate(k, c.saved, c.saved_address);
    if (st < 0) return st;
    if (c.state == CursorState::Off) return TRV_NOT_FOUND;
  }
  if (c.state == CursorState::OnEntry && next) ++c.path[size_t(c.top)].second;
  Node node;
  int st = read_node(k, c.path[size_t(c.top)].first, node);
  if (st != 0) return st;
  int& idx0 = c.path[size_t(c.top)].second;
  if (idx0 < -1 || idx0 > node.n) return trv_error(TRV_ERR_KEY_FILE);
  const int32_t child = idx0 >= 0 ? node.child(idx0) : -1;
  if (child == -1) {
    if (!next) --c.path[size_t(c.top)].second;
    for (;;) {
      const int idx = c.path[size_t(c.top)].second;
      if (next ? idx < node.n : idx >= 0) break;
      if (c.top == 0) {
        c.state = CursorState::Off;
        return TRV_NOT_FOUND;
      }
      --c.top;
      if (!next) --c.path[size_t(c.top)].second;
      st = read_node(k, c.path[size_t(c.top)].first, node);
      if (st != 0) return st;
    }
  } else {
    int32_t page = child;
    for (;;) {
      st = check_child(k, page, c.top + 1);
      if (st != 0) return st;
      st = read_node(k, page, node);
      if (st != 0) return st;
      // Only the root may be empty.
      if (node.n == 0) return trv_error(TRV_ERR_KEY_FILE);
      ++c.top;
      c.path[size_t(c.top)] = {page, next ? 0 : node.n};
      const int32_t down = node.child(next ? 0 : node.n);
      if (down == -1) break;
      page = down;
    }
    if (!next) c.path[size_t(c.top)].second = node.n - 1;
  }
  const int idx = c.path[size_t(c.top)].second;
  if (node.key_number(idx) != k.key_number) {
    c.state = CursorState::Off;
    return TRV_NOT_FOUND;
  }
  take(k, node, idx);
  c.state = CursorState::OnEntry;
  return 0;
}

int depth_for(int capacity) {
  int k = 0;
  double reach = 1;
  while (reach < 16777215.0) {
    reach *= capacity;
    ++k;
  }
  return 1 + k;
}

using Scan = int (*)(const Context&);

int run_scan(int field, int db, Scan scan) {
  int st = enter(db);
  if (st != 0) return st;
  int rec = 0, fld = 0;
  st = check_field(field, &rec, &fld);
  if (st != 0) return st;
  Engine& e = engine();
  const FieldEntry& f = e.fields[size_t(fld)];
  if (f.key_kind == 'n') return trv_error(TRV_ERR_NOT_KEY);
  Context k;
  k.c = &e.cursors[size_t(e.cursor_of_field[size_t(fld)])];
  k.field = fld;
  k.key_number = f.key_number - cur_db().first_key_field;
  k.length = f.length;
  k.file = f.key_file;
  k.entry_size = e.files[size_t(k.file)].slot_size;
  k.capacity = e.files[size_t(k.file)].slots;
  k.unique = f.key_kind == 'u';
  st = scan(k);
  if (st == 0) {
    // A key entry's address is data from disk like any other.
    st = check_address(k.c->saved_address);
    if (st == 0) e.current = k.c->saved_address;
  }
  return set_status(st);
}

}  // namespace

void make_cursors() {
  Engine& e = engine();
  e.cursors.clear();
  e.cursor_of_field.assign(e.fields.size(), -1);
  e.file_keys.assign(e.files.size(), {});
  for (const DbEntry& db : e.dbs)
    for (int i = db.ffld; i < db.ffld + db.nfld; ++i) {
      const FieldEntry& f = e.fields[size_t(i)];
      if (f.key_kind != 'n' && size_t(f.key_file) < e.files.size())
        e.file_keys[size_t(f.key_file)].push_back(f.key_number - db.first_key_field);
    }
  for (std::vector<int>& numbers : e.file_keys) std::sort(numbers.begin(), numbers.end());
  for (size_t i = 0; i < e.fields.size(); ++i) {
    const FieldEntry& f = e.fields[i];
    if (f.key_kind == 'n') continue;
    KeyCursor c;
    const FileEntry& kf = e.files[size_t(f.key_file)];
    c.depth = depth_for(kf.slots);
    c.path.assign(size_t(c.depth), {0, 0});
    c.field = int(i);
    c.key_file = f.key_file;
    c.saved.assign(size_t(kf.slot_size), 0);
    e.cursor_of_field[i] = int(e.cursors.size());
    e.cursors.push_back(std::move(c));
  }
}

}  // namespace trv

using namespace trv;

int trv_key_first(int field, int db) {
  return run_scan(field, db, [](const Context& k) { return first_last(k, true); });
}
int trv_key_last(int field, int db) {
  return run_scan(field, db, [](const Context& k) { return first_last(k, false); });
}
int trv_key_next(int field, int db) {
  return run_scan(field, db, [](const Context& k) { return next_prev(k, true); });
}
int trv_key_prev(int field, int db) {
  return run_scan(field, db, [](const Context& k) { return next_prev(k, false); });
}
