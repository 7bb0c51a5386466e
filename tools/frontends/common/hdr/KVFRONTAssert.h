#pragma once
// Failed checks of the front-ends: reported through KvReportError under a
// process-wide lock, with a list of checks the developer chose to ignore.
#include <string>
#include <vector>

#include "KVCORECommandLine.h"

struct KvIgnoredAssertion {
  std::string file;
  int line;
};

// Reports a failed check "Assertion failed: \"<expression, at most 256
// characters>\"" unless that file and line are ignored; always 0. Outside
// developer mode the report throws KvException.
int KvAssertionFailed(const char* expression, const char* file, int line);
bool KvIsAssertionIgnored(int line, const char* file);
std::vector<KvIgnoredAssertion> KvIgnoredAssertions();

// The report step (KvReportError unless a test stands in another; null
// restores it). Its result says "ignore this check always".
using KvAssertionReporter = bool (*)(const char* file, int line, const char* text, bool abort);
void KvSetAssertionReporter(KvAssertionReporter reporter);

// The parser as the front-ends build it: the delimiters and the argument
// array are checked before anything is parsed, and the split checks that no
// program name is stored yet. The checks report the parser's own files.
class KvFrontCommandLine : public KvCommandLine {
 public:
  KvFrontCommandLine(int argCount, const char* const* argValues, char argDelimiter = '/', char valueDelimiter = ':',
                     bool caseSensitive = false);

 protected:
  void SplitArguments();
};
