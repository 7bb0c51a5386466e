#pragma once

// Writes binary message dictionaries (".mld", Multilizer version 3) in the
// layout the core library reads: a 24-byte header, one 6-byte entry per
// language, then per record the context string, an empty string and one
// text per language, each a uint16 length and its bytes.

#include <string>
#include <vector>

struct MldRecord {
  std::string context;
  std::vector<std::string> texts;  // one per language, in column order
};

struct MldDictionary {
  std::vector<std::string> languages;  // two-letter codes
  std::vector<MldRecord> records;
};

// The file's bytes. Throws std::runtime_error when a count or a length does
// not fit its field.
std::string MldBytes(const MldDictionary& dictionary);

// Reads a text catalogue (format in messages/README.md); throws
// std::runtime_error "<name>:<line>: <reason>" on the first fault.
MldDictionary MldParseCatalogue(const std::string& text, const std::string& name);
