#include "sqlengine/RoundTrips.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace sqlengine {
namespace {

std::array<std::atomic<std::uint64_t>, kTripKinds> gCounts{};

// The setting, read at each call so that a test can change it: a value that
// is not a whole number of microseconds up to one minute plays no network
// rather than a guessed one, and says so once.
long WaitUs() {
  const char* text = std::getenv("KV_STANDIN_ROUND_TRIP_US");
  if (!text || !*text) return 0;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || *end || v < 0 || v > 60000000L) {
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
      std::fprintf(stderr, "stand-in: KV_STANDIN_ROUND_TRIP_US=%s is not a number of microseconds; no wait\n", text);
    return 0;
  }
  return v;
}

}  // namespace

void RoundTrip(Trip kind) {
  gCounts[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed);
  if (const long us = WaitUs()) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

std::uint64_t RoundTrips(Trip kind) { return gCounts[static_cast<int>(kind)].load(std::memory_order_relaxed); }

const char* TripName(Trip kind) {
  switch (kind) {
    case Trip::Logon:
      return "logon";
    case Trip::Execute:
      return "execute";
    case Trip::ExecuteArray:
      return "execute-array";
    case Trip::FetchRow:
      return "fetch-row";
    case Trip::FetchBlock:
      return "fetch-block";
    case Trip::EndTransaction:
      return "end-transaction";
    case Trip::Catalog:
      return "catalog";
  }
  return "?";
}

void WriteRoundTrips() {
  const char* path = std::getenv("KV_STANDIN_ROUND_TRIPS");
  if (!path || !*path) return;
  const std::string temporary = std::string(path) + ".part";
  std::FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) return;
  bool ok = true;
  for (int k = 0; k < kTripKinds; ++k) {
    const auto kind = static_cast<Trip>(k);
    ok = std::fprintf(f, "%s %llu\n", TripName(kind), static_cast<unsigned long long>(RoundTrips(kind))) > 0 && ok;
  }
  ok = std::fclose(f) == 0 && ok;
  // Whole or not at all: a reader never sees half a list.
  if (!ok || std::rename(temporary.c_str(), path) != 0) std::remove(temporary.c_str());
}

}  // namespace sqlengine
