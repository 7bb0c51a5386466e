#pragma once
// Utility routines of the suite's server programs over the SQL layer: message
// formatting, the log directory, the program's directory and version.
// GetModuleDirectory is the core library's (KVCOREConfiguration.h).
#include <cstddef>
#include <string>

#include "KVCOREConfiguration.h"

// Formats into one process-wide buffer of 252 bytes and returns it; the text
// is cut to 251 characters and stays valid until the next call. The format is
// the program's own, never outside text. Single-threaded use only.
const char* FormatMessageBuffer(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The configuration's log directory, read on the first call and kept.
std::string GetLogDirectory();

// The program's version: the project version this build carries.
std::string GetProgramVersion();

// Copies a text of fewer than 250 characters whole, a longer one as its first
// 249 characters; destination holds at least 250 bytes.
void CopyText250(const char* source, char* destination);
// Copies at most length characters and always ends with a NUL at length - 1.
void CopyStringToBuffer(const char* text, char* buffer, size_t length);

#include <ostream>

#include "KVCOREDate.h"

class KvCommandLine;

// The command-line option DB, or USER when DB is empty.
std::string CommandLineDatabase(const KvCommandLine& commandLine);

// The time value minus the duration.
KvDateTime TimeMinusDuration(KvDateTime time, KvDuration duration);

// A schedule time: "" gives 0; "+d" now (cut to the minute) plus d days;
// "+d,h:m" the start of today plus d days, h hours, m minutes; any other "+"
// text now cut to the minute; else "%d/%m/%Y %H:%M". Text that is not a time
// gives 0.
KvDateTime ParseScheduleTime(const std::string& text, KvDateTime now = KvDateTime::Now());
// As ParseScheduleTime, but text that is not a time raises KvException with
// message 100124 (a value at the range's ends is returned as it stands).
KvDateTime ParseScheduleTimeStrict(const std::string& text, KvDateTime now = KvDateTime::Now());

// The start-up banner: a line of '-' as long as the title, the title, the
// line, then the configuration file. The first form names the process-wide
// configuration's file and prints to standard output.
void PrintBanner(const std::string& name);
void PrintBanner(std::ostream& out, const std::string& name, const std::string& configurationFile);
