// The network between a client library and the server it plays. A real
// server is across a network: each call that a client sends to it costs a
// round trip, where the stand-ins, inside the client's process, cost none.
// Each such call of a stand-in's client library comes here once: it waits
// KV_STANDIN_ROUND_TRIP_US microseconds (unset or 0: no wait) and is counted
// by kind for the whole process. KV_STANDIN_ROUND_TRIPS names a file that
// receives the counts so far at each disconnect ("kind count" lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sqlengine {

enum class Trip {
  Logon,           // a connection's login
  Execute,         // one statement run once
  ExecuteArray,    // one statement run over an array of parameter sets
  FetchRow,        // a fetch of one row
  FetchBlock,      // a fetch of an array of rows
  EndTransaction,  // a commit or rollback
  Catalog,         // a catalogue call of the client interface
};
inline constexpr int kTripKinds = 7;

// Waits the round trip and counts it.
void RoundTrip(Trip kind);
// The kind of an execution over `sets` parameter sets, of a fetch of `rows`.
inline Trip ExecuteTrip(std::size_t sets) { return sets > 1 ? Trip::ExecuteArray : Trip::Execute; }
inline Trip FetchTrip(std::size_t rows) { return rows > 1 ? Trip::FetchBlock : Trip::FetchRow; }

// The process's count of one kind so far.
std::uint64_t RoundTrips(Trip kind);
// The name of a kind as the counts file writes it ("execute-array").
const char* TripName(Trip kind);
// Writes every kind's count to the file KV_STANDIN_ROUND_TRIPS names; nothing
// when it is unset. A file that cannot be written is left as it is: the
// counts are a measurement, never a reason to fail a disconnect.
void WriteRoundTrips();

}  // namespace sqlengine
