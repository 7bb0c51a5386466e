#pragma once
// Words of an SQL text outside its quoted literals, for decisions about a text
// that must not be fooled by column names or literal contents.
#include <string>
#include <vector>

struct SQLToken {
  std::string upper;  // the word upper-cased, or a single punctuation character
  bool word;
};
std::vector<SQLToken> SQLTokenize(const std::string& text);
// A call of one of the names: the word followed by "(".
bool SQLHasCallOf(const std::vector<SQLToken>& tokens, const std::vector<std::string>& names);
bool SQLHasWord(const std::vector<SQLToken>& tokens, const std::string& word);
bool SQLHasWordPair(const std::vector<SQLToken>& tokens, const std::string& first, const std::string& second);
