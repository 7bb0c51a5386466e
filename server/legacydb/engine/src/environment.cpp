// Engine settings from the environment and the country table "torvel.ctb".
#include "engine_state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trv {
namespace {

bool ends_with_separator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == ':'); }

const char* env(const char* name) { return std::getenv(name); }

}  // namespace

void tally_reads() {
  const char* path = env("TRV_READ_TALLY");
  if (!path || !*path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%llu %llu\n", static_cast<unsigned long long>(engine().bytes_read),
                 static_cast<unsigned long long>(engine().reads));
    std::fclose(f);
  }
}

// Each setting is taken only while it is still empty, so the first open of
// the process fixes them.
int init_env() {
  Settings& s = engine().env;
  if (s.dbtmp.empty()) {
    const char* v = env("DBTMP");
    std::string t = v ? v : "/tmp/";
    if (t.size() >= 32) return trv_error(TRV_ERR_TOO_LONG);
    if (t.empty() || t.back() != '/') t += '/';
    if (t.size() >= 32) return trv_error(TRV_ERR_TOO_LONG);
    s.dbtmp = t;
  }
  if (s.dbdpath.empty()) {
    const char* v = env("DBDPATH");
    if (v && std::strlen(v) > 91) return trv_error(TRV_ERR_TOO_LONG);
    s.dbdpath = v ? v : "";
  }
  if (s.dbfpath.empty()) {
    const char* v = env("DBFPATH");
    if (v && std::strlen(v) > 94) return trv_error(TRV_ERR_TOO_LONG);
    s.dbfpath = v ? v : "";
  }
  if (s.ctbpath.empty()) {
    const char* v = env("CTBPATH");
    if (v && *v) {
      std::string t = v;
      if (!ends_with_separator(t)) t += '/';
      if (t.size() >= 47) return trv_error(TRV_ERR_TOO_LONG);
      s.ctbpath = t;
    }
  }
  if (s.userid.empty()) {
    const char* v = env("DBUSERID");
    if (!v) {
      if (engine().open_type != 'x' || engine().lock_flag) return trv_error(TRV_ERR_USER_ID);
      s.userid = "torvel";
    } else {
      for (const char* p = v; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        bool ok = c < 128 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
        if (!ok) return trv_error(TRV_ERR_BAD_USER_ID);
      }
      // The user name goes into 48-byte name fields.
      if (std::strlen(v) > 47) return trv_error(TRV_ERR_TOO_LONG);
      s.userid = v;
    }
    s.userid_set = true;
  }
  if (s.dblog.empty()) {
    const char* v = env("DBLOG");
    if (v && std::strlen(v) > 49) return trv_error(TRV_ERR_TOO_LONG);
    s.dblog = v ? v : "";
  }
  if (s.dbtaf.empty()) {
    const char* v = env("DBTAF");
    std::string t = v ? v : "";
    if (t.empty() || t.back() == '/') t += "torvel.taf";
    if (t.size() > 47) return trv_error(TRV_ERR_TOO_LONG);
    s.dbtaf = t;
  }
  if (s.lockmgr.empty()) {
    const char* v = env("LOCKMGR");
    if (v && std::strlen(v) >= 47) return trv_error(TRV_ERR_TOO_LONG);
    s.lockmgr = v ? v : "lockmgr";
  }
  return 0;
}

}  // namespace trv

namespace {

std::array<uint8_t, 1024>& country_table() {
  auto& e = trv::engine();
  if (!e.ctb) e.ctb = std::make_unique<std::array<uint8_t, 1024>>();
  return *e.ctb;
}

// Lines of at most 19 characters; the rest of a longer line is the next line.
bool next_line(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\r') continue;
    if (c == '\n') return true;
    line += static_cast<char>(c);
    if (line.size() == 19) return true;
  }
  return any;
}

}  // namespace

int trv_set_ctb_entry(int ch, int second, const char* sort, int subsort) {
  if (!sort || std::strlen(sort) > 2) return trv_error(TRV_ERR_SORT_STRING);
  auto& t = country_table();
  uint8_t* e = &t[static_cast<uint8_t>(ch) * 4];
  e[0] = static_cast<uint8_t>(second);
  e[1] = static_cast<uint8_t>(sort[0]);
  e[2] = sort[0] ? static_cast<uint8_t>(sort[1]) : 0;
  e[3] = static_cast<uint8_t>(subsort & 0xFF);
  return 0;
}

namespace trv {

int read_ctb() {
  std::string path = engine().env.ctbpath + "torvel.ctb";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    errno = 0;
    return 0;
  }
  int status = 0;
  std::string line;
  while (next_line(f, line) && !line.empty()) {
    if (line == "ignorecase") {
      engine().options |= OPT_IGNORECASE;
      auto& t = country_table();
      for (int c = 'a'; c <= 'z'; ++c) t[c * 4 + 1] = static_cast<uint8_t>(c - 'a' + 'A');
      continue;
    }
    char ch = 0, second = 0, sort[3] = {0, 0, 0};
    int subsort = 0;
    if (std::sscanf(line.c_str(), "%c,%c,%d,%2s", &ch, &second, &subsort, sort) != 4) break;
    status = trv_set_ctb_entry(ch, second, sort, subsort);
    if (status != 0) break;
  }
  std::fclose(f);
  errno = 0;
  return status;
}

// String collation through the country table, over at most n bytes.
int collate(const uint8_t* a, const uint8_t* b, int n) {
  const auto& t = *engine().ctb;
  auto sort_of = [&](uint8_t c) { return t[c * 4 + 1] ? t[c * 4 + 1] : c; };
  int i = 0, j = 0, count = 0;
  while (count < n && i < n && j < n && a[i] && b[j]) {
    const uint8_t* ea = &t[a[i] * 4];
    const uint8_t* eb = &t[b[j] * 4];
    int sa = sort_of(a[i]), sb = sort_of(b[j]);
    if (sa != sb) return sa - sb;
    int x = ea[2], y = eb[2];
    if (x && y) {
      if (x != y) return x - y;
    } else {
      if (x) {
        ++j;
        int sc = j < n ? sort_of(b[j]) : 0;
        if (x != sc) return x - sc;
      }
      if (y) {
        ++i;
        int sc = i < n ? sort_of(a[i]) : 0;
        if (sc != y) return sc - y;
      }
      // The sub-sort of the characters the position started with.
      if (ea[3] != eb[3]) return ea[3] - eb[3];
    }
    ++i;
    ++j;
    ++count;
  }
  if (count >= n) return 0;
  bool has_a = i < n && a[i], has_b = j < n && b[j];
  return int(has_a) - int(has_b);
}

}  // namespace trv
