/*
 * Turns a program's arguments, given as an array or as one command text, into options that can be
 * looked up by name. A command text is first split into an argv-like array owned by the object, so
 * both constructors end in SplitArguments, which takes entry 0 as the program name and passes each
 * later entry to ParseArgument. The lookups then scan the parsed options in order, and the first
 * match wins.
 */
#include "KVCORECommandLine.h"

#include "KVCORESignal.h"
#include "KVCOREString.h"
#include "KVCOREText.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Removes single double quotes; a pair stands for one double quote.
std::string Unquote(const std::string& token) {
  // For example, "a ""b""" becomes a "b".
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '"') {
      out += token[i];
    } else if (i + 1 < token.size() && token[i + 1] == '"') {
      out += '"';
      ++i;
    }
  }
  return out;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string> SplitCommandText(std::string text, char argDelimiter, char valueDelimiter) {
  std::vector<std::string> tokens;
  // The added blank closes the last token, which the loop would otherwise leave out.
  text += ' ';
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Quotes only decide here whether a blank splits, and they stay in the token; Unquote removes
    // them later by the same pairing rule.
    if (c == '"') {
      if (!quoted)
        quoted = true;
      else if (i + 1 < text.size() && text[i + 1] == '"')
        ++i;
      else
        quoted = false;
      continue;
    }
    if (quoted || !IsBlank(c)) continue;
    std::string token = text.substr(start, i - start);
    start = i + 1;
    bool onlyBlanks = true;
    for (char t : token) onlyBlanks = onlyBlanks && IsBlank(t);
    if (onlyBlanks) continue;
    token = Unquote(token);
    // A text that starts with a switch has no program name, so an empty one is put first: with /
    // and : as delimiters, /debug /n:5 becomes an empty text, /debug and /n:5, while /usr/bin/app
    // stays first.
    if (tokens.empty() && !token.empty() && token[0] == argDelimiter) {
      // A first token that is a path is the program, not a switch.
      bool isPath = IsSeparator(token[0]) && token.find(valueDelimiter) == std::string::npos &&
                    token.find_first_of("/\\", 1) != std::string::npos;
      if (!isPath) tokens.emplace_back();
    }
    tokens.push_back(token);
  }
  if (tokens.empty()) tokens.emplace_back();
  return tokens;
}

}  // namespace

int KvCommandLineOption::AsInt() const { return KvToIntClamped(value); }

double KvCommandLineOption::AsDouble() const { return KvAtof(value.c_str()); }

KvCommandLine::KvCommandLine(int argCount, const char* const* argValues, char argDelimiter, char valueDelimiter,
                             bool caseSensitive)
    : ArgCount(argCount),
      ArgValues(argValues),
      ArgDelimiter(argDelimiter),
      ValueDelimiter(valueDelimiter),
      caseSensitive_(caseSensitive) {
  SplitArguments();
}

KvCommandLine::KvCommandLine(const std::string& commandText, char argDelimiter, char valueDelimiter, bool caseSensitive)
    : ArgCount(0),
      ArgValues(nullptr),
      ArgDelimiter(argDelimiter),
      ValueDelimiter(valueDelimiter),
      caseSensitive_(caseSensitive) {
  ownedTexts_ = SplitCommandText(commandText, argDelimiter, valueDelimiter);
  // The pointers stay valid because ownedTexts_ is complete before the first c_str and is not
  // changed afterwards.
  for (const std::string& t : ownedTexts_) ownedValues_.push_back(t.c_str());
  ownedValues_.push_back(nullptr);
  ArgCount = static_cast<int>(ownedTexts_.size());
  ArgValues = ownedValues_.data();
  SplitArguments();
}

void KvCommandLine::SplitArguments() {
  AppName = ArgCount > 0 && ArgValues && ArgValues[0] ? ArgValues[0] : "";
  raw_.clear();
  options_.clear();
  for (int i = 1; ArgValues && i < ArgCount; ++i) {
    std::string arg = ArgValues[i] ? ArgValues[i] : "";
    raw_.push_back(arg);
    options_.push_back(ParseArgument(arg));
  }
}

// Splits at the first value delimiter, so with / and : the text /out:C:x gives the name out and
// the value C:x. A trailing delimiter, as in /out:, gives a switch with an empty value, and a text
// without the argument delimiter becomes an argument whose text is kept in name.
KvCommandLineOption KvCommandLine::ParseArgument(const std::string& text) const {
  if (text.empty()) return KvCommandLineOption();
  if (text[0] != ArgDelimiter) return KvCommandLineOption(text, "", KvCommandLineOption::Argument);
  std::size_t p = text.find(ValueDelimiter);
  // The delimiter itself at position 0 counts when both delimiters are the same.
  if (p == 0 && ArgDelimiter == ValueDelimiter)
    return KvCommandLineOption("", text.substr(1), KvCommandLineOption::SwitchWithValue);
  if (p != std::string::npos)
    return KvCommandLineOption(text.substr(1, p - 1), text.substr(p + 1), KvCommandLineOption::SwitchWithValue);
  return KvCommandLineOption(text.substr(1), "", KvCommandLineOption::Switch);
}

bool KvCommandLine::SameName(const std::string& a, const std::string& b) const {
  return caseSensitive_ ? a == b : KvToUpperCopy(a) == KvToUpperCopy(b);
}

// Plain arguments are matched too, since their text is stored as the name.
KvCommandLineOption KvCommandLine::Find(const std::string& name) const {
  for (const KvCommandLineOption& o : options_)
    if (SameName(o.name, name)) return o;
  return KvCommandLineOption();
}

bool KvCommandLine::Has(const std::string& name) const { return Find(name).kind != KvCommandLineOption::Absent; }

// The default applies only when the option is absent; a switch given without a value yields an
// empty text, which GetInt and GetDouble convert.
std::string KvCommandLine::GetString(const std::string& name, const std::string& defaultValue) const {
  KvCommandLineOption o = Find(name);
  return o.kind == KvCommandLineOption::Absent ? defaultValue : o.value;
}

int KvCommandLine::GetInt(const std::string& name, int defaultValue) const {
  KvCommandLineOption o = Find(name);
  return o.kind == KvCommandLineOption::Absent ? defaultValue : o.AsInt();
}

double KvCommandLine::GetDouble(const std::string& name, double defaultValue) const {
  KvCommandLineOption o = Find(name);
  return o.kind == KvCommandLineOption::Absent ? defaultValue : o.AsDouble();
}

// Counts plain arguments from 0 and skips switches; past the last one the result is empty.
std::string KvCommandLine::GetArgument(int n) const {
  for (const KvCommandLineOption& o : options_)
    if (o.kind == KvCommandLineOption::Argument && n-- == 0) return o.name;
  return "";
}

int KvCommandLine::GetUnknownOptions(const std::vector<std::string>& known, std::vector<std::string>& out) const {
  for (const KvCommandLineOption& o : options_) {
    if (o.kind != KvCommandLineOption::Switch && o.kind != KvCommandLineOption::SwitchWithValue) continue;
    bool isKnown = false;
    for (const std::string& k : known) isKnown = isKnown || SameName(o.name, k);
    if (!isKnown) out.push_back(o.name);
  }
  // Counts the whole of out, including names it held before the call.
  return static_cast<int>(out.size());
}
