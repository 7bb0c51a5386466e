// Dictionary listing: written only when TDDSC names a file.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "KVCOREUtil.h"
#include "tdd_records.h"

namespace {
std::FILE* g_out = nullptr;
bool g_listed = false;
}  // namespace

void tdd_log(const char* format, ...) {
  if (!g_out) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(g_out, format, args);
  va_end(args);
}

void tdd_dump_dictionary(tdd_dictionary* dictionary) {
  const char* path = std::getenv("TDDSC");
  if (!path || !*path) return;
  if (!KvFileOpen(path, g_listed ? "a" : "w", false, &g_out) || !g_out) return;
  g_listed = true;
  tdd_log("\n******************** %s ********************\n", dictionary->name.c_str());
  KvFileClose(&g_out);
}

void tdd_dump_filter(tdd_dictionary*, const int32_t*, int32_t, int32_t*) {}
