// Loading the engine dictionaries (".dbd") of an open list into the merged
// tables, with every count, index and offset checked before it is used.
#include "engine_state.h"
#include "os_file.h"
#include "paths.h"

#include <cstring>
#include <unistd.h>

namespace trv {
namespace {

constexpr uint8_t kVersion[6] = {'V', '3', '.', '0', '0', 0x1A};
constexpr int kHeader = 22;
constexpr int kSizes[7] = {60, 12, 20, 12, 8, 4, 8};

int read_whole(const std::string& path, std::vector<uint8_t>& out) {
  int fd = os::open_read_only(path.c_str());
  if (fd < 0) return TRV_ERR_DATABASE;
  out.clear();
  uint8_t buf[8192];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      os::close_fd(fd);
      return TRV_ERR_READ;
    }
    if (r == 0) break;
    out.insert(out.end(), buf, buf + r);
  }
  os::close_fd(fd);
  return 0;
}

struct Counts {
  int16_t page_size;
  int n[7];  // files, records, fields, sets, members, sorts, keys
};

// The tables of one database, with database-relative indexes.
using Tables = DictionaryTables;

void decode(const std::vector<uint8_t>& d, const Counts& c, Tables& t) {
  const uint8_t* p = d.data() + kHeader;
  for (int i = 0; i < c.n[0]; ++i, p += 60) {
    FileEntry f;
    f.name.assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 48));
    for (char& ch : f.name)
      if (ch == '\\') ch = '/';  // names written on the old platform
    f.state = 'c';
    f.type = static_cast<char>(p[51]);
    f.slots = le16(p + 52);
    f.slot_size = le16(p + 54);
    f.page_size = le16(p + 56);
    f.flags = static_cast<int16_t>(le16(p + 58) & ~1);
    t.files.push_back(f);
  }
  for (int i = 0; i < c.n[1]; ++i, p += 12)
    t.records.push_back({le16(p), le16(p + 2), le16(p + 4), le16(p + 6), le16(p + 8), le16(p + 10)});
  for (int i = 0; i < c.n[2]; ++i, p += 20)
    t.fields.push_back({static_cast<char>(p[0]),
                        static_cast<char>(p[1]),
                        le16(p + 2),
                        {le16(p + 4), le16(p + 6), le16(p + 8)},
                        le16(p + 10),
                        le16(p + 12),
                        le16(p + 14),
                        le16(p + 16),
                        le16(p + 18)});
  for (int i = 0; i < c.n[3]; ++i, p += 12)
    t.sets.push_back({le16(p), le16(p + 2), le16(p + 4), le16(p + 6), le16(p + 8), le16(p + 10)});
  for (int i = 0; i < c.n[4]; ++i, p += 8) t.members.push_back({le16(p), le16(p + 2), le16(p + 4), le16(p + 6)});
  for (int i = 0; i < c.n[5]; ++i, p += 4) t.sorts.push_back({le16(p), le16(p + 2)});
  for (int i = 0; i < c.n[6]; ++i, p += 8) t.keys.push_back({le16(p), le16(p + 2), le16(p + 4), le16(p + 6)});
}

bool in(int v, int n) { return v >= 0 && v < n; }
bool range_in(int first, int count, int n) { return count >= 0 && (count == 0 || (first >= 0 && first + count <= n)); }

bool is_key(const FieldEntry& f) { return f.key_kind != 'n'; }

// Every consistency rule the readers rely on; the layout gives no other
// protection against a damaged or mismatched dictionary.
bool valid(const Tables& t) {
  const int F = int(t.files.size()), R = int(t.records.size()), D = int(t.fields.size()), S = int(t.sets.size()),
            M = int(t.members.size()), T = int(t.sorts.size()), K = int(t.keys.size());
  for (const FileEntry& f : t.files) {
    if (f.page_size <= 0 || f.slots <= 0 || f.slot_size <= 0) return false;
    if (f.type == 'd') {
      // Every slot holds at least its record id and own address.
      if (f.slot_size < 6 || 4 + int(f.slots) * f.slot_size > f.page_size) return false;
    } else if (f.type == 'k') {
      if (f.slots < 2 || f.slot_size < 10 || 6 + int(f.slots) * f.slot_size + 4 > f.page_size) return false;
    } else {
      return false;
    }
  }
  for (const RecordEntry& r : t.records) {
    if (!in(r.file, F) || t.files[r.file].type != 'd') return false;
    if (r.slot_length < 0 || r.slot_length > t.files[r.file].slot_size) return false;
    if (r.data_offset < 0 || r.data_offset > r.slot_length) return false;
    if (r.field_count != -1 && !range_in(r.first_field, r.field_count, D)) return false;
  }
  for (int i = 0; i < D; ++i) {
    const FieldEntry& f = t.fields[i];
    if (!in(f.record, R) || f.length < 0) return false;
    const RecordEntry& r = t.records[f.record];
    if (r.field_count == -1 || i < r.first_field || i >= r.first_field + r.field_count) return false;
    for (int d : f.dim)
      if (d < 0) return false;
    if (f.type == 'k') {
      if (!in(f.offset, K) || t.keys[f.offset].compound_field != i) return false;
    } else if (f.offset < 0 || f.offset + f.length > r.slot_length) {
      return false;
    }
    if (f.type == 'g') {
      const int count = element_count(f);
      if (count <= 0 || f.length % count != 0) return false;
      const int esize = f.length / count;
      for (int m = i + 1; m < D && (t.fields[m].flags & 2); ++m) {
        const FieldEntry& mf = t.fields[m];
        if (mf.type == 'k' || mf.offset < f.offset || mf.offset - f.offset + mf.length > esize) return false;
      }
    }
    if (is_key(f)) {
      if (!in(f.key_file, F) || t.files[f.key_file].type != 'k') return false;
      // A key entry holds child, key number, value and address.
      if (f.key_number < 0 || f.length <= 0 || 10 + f.length > t.files[f.key_file].slot_size) return false;
    }
  }
  for (const KeyComponent& k : t.keys) {
    if (!in(k.compound_field, D) || !in(k.component_field, D)) return false;
    const FieldEntry& c = t.fields[k.compound_field];
    const FieldEntry& part = t.fields[k.component_field];
    if (c.type != 'k' || part.type == 'k' || part.record != c.record) return false;
    if (k.offset < 0 || k.offset + part.length > c.length) return false;
  }
  for (const SetEntry& s : t.sets) {
    if (!in(s.owner, R) || !range_in(s.first_member, s.member_count, M)) return false;
    const int size = (s.flags & 1) ? 16 : 12;
    const RecordEntry& o = t.records[s.owner];
    if (s.ptr_offset < 0 || s.ptr_offset + size > o.slot_length) return false;
  }
  for (const MemberEntry& m : t.members) {
    if (!in(m.record, R) || !range_in(m.first_sort, m.sort_count, T)) return false;
    if (m.ptr_offset < 0 || m.ptr_offset + 12 > t.records[m.record].slot_length) return false;
  }
  for (const SortEntry& s : t.sorts)
    if (!in(s.field, D) || !in(s.set, S)) return false;
  return true;
}

template <class T>
void append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The dictionary path of database i: directory + name, behind element i of
// DBDPATH unless it is rooted.
int dictionary_path(const DbEntry& db, size_t i, std::string& out) {
  const std::string local = db.dir + db.name;
  auto elem = paths::element(engine().env.dbdpath, i);
  if (paths::rooted(local) || !elem) {
    out = local + ".dbd";
    return 0;
  }
  std::string full = paths::as_directory(*elem) + paths::strip_drive(local);
  if (full.size() > 43) return TRV_ERR_TOO_LONG;
  out = full + ".dbd";
  return 0;
}

int compose_file_path(const DbEntry& db, size_t i, std::string& name) {
  const auto elem = paths::element(engine().env.dbfpath, i);
  if (db.dir.empty() && !elem) return 0;
  if (paths::rooted(name)) return 0;
  name = db.dir + name;
  if (name.size() >= 48) return TRV_ERR_TOO_LONG;
  if (paths::rooted(db.dir) || !elem) return 0;
  std::string prefix = *elem;
  if (prefix.back() != '/') prefix += '/';
  name = prefix + paths::strip_drive(name);
  if (name.size() >= 48) return TRV_ERR_TOO_LONG;
  return 0;
}

}  // namespace

int load_dictionaries(const std::vector<std::pair<std::string, std::string>>& items) {
  Engine& e = engine();
  if (items.size() == 1) e.record_stamps = e.set_stamps = false;
  for (size_t i = 0; i < items.size(); ++i) {
    DbEntry db;
    db.dir = items[i].first;
    db.name = items[i].second;
    std::string path;
    int st = dictionary_path(db, i, path);
    if (st != 0) return trv_error(st);
    std::vector<uint8_t> data;
    st = read_whole(path, data);
    if (st != 0) return trv_error(st);
    if (data.size() < kHeader || std::memcmp(data.data(), kVersion, 6) != 0) return trv_error(TRV_ERR_DICTIONARY);
    Counts c{le16(&data[6]), {}};
    size_t need = kHeader;
    for (int k = 0; k < 7; ++k) {
      c.n[k] = le16(&data[8 + 2 * k]);
      if (c.n[k] < 0) return trv_error(TRV_ERR_DICTIONARY);
      need += size_t(c.n[k]) * size_t(kSizes[k]);
    }
    if (data.size() < need) return trv_error(TRV_ERR_DICTIONARY);
    Tables t;
    decode(data, c, t);
    if (!valid(t)) return trv_error(TRV_ERR_DICTIONARY);
    for (FileEntry& f : t.files) {
      st = compose_file_path(db, i, f.name);
      if (st != 0) return trv_error(st);
    }

    db.page_size = c.page_size;
    db.ffile = int(e.files.size()), db.nfiles = c.n[0];
    db.frec = int(e.records.size()), db.nrec = c.n[1];
    db.ffld = int(e.fields.size()), db.nfld = c.n[2];
    db.fset = int(e.sets.size()), db.nset = c.n[3];
    db.fmem = int(e.members.size()), db.nmem = c.n[4];
    db.fsort = int(e.sorts.size()), db.nsort = c.n[5];
    db.fkey = int(e.keys.size()), db.nkey = c.n[6];
    db.first_key_field = e.key_field_total;
    for (RecordEntry& r : t.records) {
      r.file = int16_t(r.file + db.ffile);
      r.first_field = int16_t(r.first_field + db.ffld);
      if (r.flags & 1) e.record_stamps = true;
    }
    for (FieldEntry& f : t.fields) {
      f.record = int16_t(f.record + db.frec);
      if (is_key(f)) {
        f.key_number = int16_t(f.key_number + db.first_key_field);
        f.key_file = int16_t(f.key_file + db.ffile);
        ++db.key_fields;
      }
      if (f.type == 'k') f.offset = int16_t(f.offset + db.fkey);
    }
    for (SetEntry& s : t.sets) {
      s.owner = int16_t(s.owner + db.frec);
      s.first_member = int16_t(s.first_member + db.fmem);
      if (s.flags & 1) e.set_stamps = true;
    }
    for (MemberEntry& m : t.members) {
      m.record = int16_t(m.record + db.frec);
      m.first_sort = int16_t(m.first_sort + db.fsort);
    }
    for (SortEntry& s : t.sorts) {
      s.field = int16_t(s.field + db.ffld);
      s.set = int16_t(s.set + db.fset);
    }
    for (KeyComponent& k : t.keys) {
      k.compound_field = int16_t(k.compound_field + db.ffld);
      k.component_field = int16_t(k.component_field + db.ffld);
    }
    if (e.files.size() + t.files.size() > 32767 || e.fields.size() + t.fields.size() > 32767 ||
        e.records.size() + t.records.size() > 32767 || e.sets.size() + t.sets.size() > 32767 ||
        e.members.size() + t.members.size() > 32767 || e.sorts.size() + t.sorts.size() > 32767 ||
        e.keys.size() + t.keys.size() > 32767)
      return trv_error(TRV_ERR_NO_MEMORY);
    append(e.files, t.files);
    append(e.records, t.records);
    append(e.fields, t.fields);
    append(e.sets, t.sets);
    append(e.members, t.members);
    append(e.sorts, t.sorts);
    append(e.keys, t.keys);
    e.key_field_total += db.key_fields;
    e.dbs.push_back(std::move(db));
  }
  if (e.descriptors.empty()) e.descriptors.resize(20);
  e.headers.assign(e.files.size(), FileHeader{});
  e.owner_cur.assign(e.sets.size(), 0);
  e.member_cur.assign(e.sets.size(), 0);
  e.member_steps.assign(e.sets.size(), 0);
  e.member_counted.assign(e.sets.size(), 0);
  e.pool.checked.disarm();  // the scan positions it may point at start again
  for (DbEntry& db : e.dbs) {
    db.saved_current = 0;
    db.scan = {};
    for (int r = db.frec; r < db.frec + db.nrec; ++r) {
      if (e.records[r].field_count != -1) continue;
      db.system_record = (db_address(e.records[r].file - db.ffile) << 24) | 1u;
      db.saved_current = db.system_record;
      for (int s = db.fset; s < db.fset + db.nset; ++s)
        if (e.sets[s].owner == r) e.owner_cur[s] = db.system_record;
      break;
    }
  }
  e.current_db = e.selected_db = 0;
  e.current = e.dbs[0].saved_current;
  return 0;
}

}  // namespace trv
