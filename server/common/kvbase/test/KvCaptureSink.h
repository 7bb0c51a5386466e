/*
 * While an instance lives it is the installed log sink, gathering all output in one string that
 * tests search or split.
 */
#pragma once

// A log sink that keeps what it receives, installed for one test's lifetime.

#include "KVCORELogSink.h"

#include <sstream>
#include <string>
#include <vector>

class KvCaptureSink : public KvLogSink {
 public:
  // The exchange returns the sink it replaces, which the destructor puts back; nested instances
  // must therefore end in reverse order.
  KvCaptureSink() : previous_(KvExchangeLogSink(this)) {}
  ~KvCaptureSink() override { KvExchangeLogSink(previous_); }

  void WriteLine(const std::string& text) override { text_ += text + "\n"; }
  void WriteLine(int value) override { text_ += std::to_string(value) + "\n"; }
  void Write(const std::string& text) override { text_ += text; }

  const std::string& Text() const { return text_; }
  // The newline that ends the last line adds no empty entry.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(text_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // How many exception reports were written.
  int Reports() const {
    int n = 0;
    for (std::size_t p = text_.find("Exception: "); p != std::string::npos; p = text_.find("Exception: ", p + 1)) ++n;
    return n;
  }
  void Clear() { text_.clear(); }

 private:
  KvLogSink* previous_;
  std::string text_;
};
