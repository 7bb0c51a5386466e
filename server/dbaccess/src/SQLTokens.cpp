#include "SQLTokens.h"

#include <cctype>

namespace {
bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '@';
}
}  // namespace

std::vector<SQLToken> SQLTokenize(const std::string& text) {
  std::vector<SQLToken> out;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\'') {  // literal, '' inside it
      ++i;
      while (i < text.size()) {
        if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
          i += 2;
        } else if (text[i] == '\'') {
          ++i;
          break;
        } else {
          ++i;
        }
      }
      out.push_back({"'", false});
    } else if (c == '"' || c == '[') {  // quoted identifier
      char close = c == '"' ? '"' : ']';
      size_t end = text.find(close, i + 1);
      i = end == std::string::npos ? text.size() : end + 1;
      out.push_back({"\"", true});
    } else if (IsWordChar(c)) {
      std::string w;
      while (i < text.size() && IsWordChar(text[i]))
        w += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
      out.push_back({w, true});
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else {
      out.push_back({std::string(1, c), false});
      ++i;
    }
  }
  return out;
}

bool SQLHasCallOf(const std::vector<SQLToken>& tokens, const std::vector<std::string>& names) {
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!tokens[i].word || tokens[i + 1].upper != "(") continue;
    for (const auto& n : names)
      if (tokens[i].upper == n) return true;
  }
  return false;
}

bool SQLHasWord(const std::vector<SQLToken>& tokens, const std::string& word) {
  for (const auto& t : tokens)
    if (t.word && t.upper == word) return true;
  return false;
}

bool SQLHasWordPair(const std::vector<SQLToken>& tokens, const std::string& first, const std::string& second) {
  for (size_t i = 0; i + 1 < tokens.size(); ++i)
    if (tokens[i].word && tokens[i].upper == first && tokens[i + 1].word && tokens[i + 1].upper == second) return true;
  return false;
}
