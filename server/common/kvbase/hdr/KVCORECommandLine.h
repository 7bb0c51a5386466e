#pragma once

// The options of a program: switches written as an argument delimiter and a
// name ("/RESUME"), switches with a value after a value delimiter
// ("/DSN:server"), and plain arguments. Lookups go by name and return the
// first match.
//
// With '/' as the argument delimiter an absolute path given as an argument
// reads as a switch ("/data/x" is the switch "data/x"): programs that take
// paths read them from the argument vector directly.

#include <string>
#include <vector>

class KvCommandLineOption {
 public:
  enum { Switch = 0, SwitchWithValue = 1, Argument = 2, Absent = 3 };

  KvCommandLineOption() : kind(Absent) {}
  KvCommandLineOption(std::string name, std::string value, int kind)
      : kind(kind), name(std::move(name)), value(std::move(value)) {}

  // The value as an integer (0 when it does not start with a number; clamped
  // to the int range) and as a floating value.
  int AsInt() const;
  double AsDouble() const;

  int kind;
  std::string name;   // the switch name; for a plain argument its whole text
  std::string value;  // the text after the value delimiter
};

class KvCommandLine {
 public:
  // Keeps the caller's argument array; entry 0 is the program name.
  KvCommandLine(int ArgCount, const char* const* ArgValues, char ArgDelimiter = '/', char ValueDelimiter = ':',
                bool caseSensitive = false);
  // Splits one command text the way the command processor does: blanks and
  // tabs separate, double quotes group, two double quotes stand for one.
  explicit KvCommandLine(const std::string& commandText, char ArgDelimiter = '/', char ValueDelimiter = ':',
                         bool caseSensitive = false);
  virtual ~KvCommandLine() = default;
  KvCommandLine(const KvCommandLine&) = delete;
  KvCommandLine& operator=(const KvCommandLine&) = delete;

  KvCommandLineOption ParseArgument(const std::string& text) const;

  KvCommandLineOption Find(const std::string& name) const;
  bool Has(const std::string& name) const;
  std::string GetString(const std::string& name, const std::string& defaultValue) const;
  int GetInt(const std::string& name, int defaultValue) const;
  double GetDouble(const std::string& name, double defaultValue) const;
  // The n-th plain argument (from 0); "" when there are fewer.
  std::string GetArgument(int n) const;
  // Appends every switch whose name is none of `known`; returns out's length.
  int GetUnknownOptions(const std::vector<std::string>& known, std::vector<std::string>& out) const;

  char GetArgDelimiter() const { return ArgDelimiter; }
  char GetValueDelimiter() const { return ValueDelimiter; }
  bool IsCaseSensitive() const { return caseSensitive_; }
  void SetAppName(const std::string& name) { AppName = name; }

  int ArgCount;
  const char* const* ArgValues;
  std::string AppName;
  char ArgDelimiter;
  char ValueDelimiter;

  const std::vector<std::string>& RawArguments() const { return raw_; }
  const std::vector<KvCommandLineOption>& Options() const { return options_; }

 protected:
  // AppName, the raw arguments and the records from ArgValues, replacing what
  // an earlier split stored.
  void SplitArguments();

 private:
  bool SameName(const std::string& a, const std::string& b) const;

  bool caseSensitive_;
  std::vector<std::string> ownedTexts_;  // the split command text, when the parser made the array
  std::vector<const char*> ownedValues_;
  std::vector<std::string> raw_;
  std::vector<KvCommandLineOption> options_;
};
