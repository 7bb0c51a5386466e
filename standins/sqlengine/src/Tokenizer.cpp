/*
 * Splits SQL text into tokens in one left-to-right pass, and supplies helpers that compare words
 * and remove or add quoting. Token text is the exact source slice, white space, comments and
 * quotes included, so joining the tokens in order gives back the input. IdentName depends on this,
 * since it reads the quoting style from a token's first character. An unclosed comment or quote
 * throws, so the caller gets no partial list.
 */
#include "Tokenizer.h"

#include <cctype>

#include "Dialect.h"

namespace sqlengine {
namespace {

bool WordStart(char c) {
  // Bytes from 0x80 up count as letters, which keeps a multibyte UTF-8 name in one token. The
  // casts matter because isalpha is undefined for negative char values.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#' || static_cast<unsigned char>(c) >= 0x80;
}
bool WordChar(char c) { return WordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$' || c == '@'; }

}  // namespace

bool SameWord(std::string_view a, std::string_view b) {
  // Equal lengths also make b[i] in the loop a valid index.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string IdentName(const Token& token) {
  if (token.kind != TokenKind::QuotedIdent) return token.text;
  const char close = token.text[0] == '[' ? ']' : '"';
  std::string name;
  // The bounds leave out both delimiters: [a]]b] gives a]b, as the first inner ] is kept and the
  // second skipped.
  for (size_t i = 1; i + 1 < token.text.size(); ++i) {
    name += token.text[i];
    if (token.text[i] == close) ++i;  // doubled closing character
  }
  return name;
}

std::string QuoteWith(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  return out + quote;
}

std::vector<Token> Tokenize(std::string_view sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  const size_t n = sql.size();
  auto push = [&](TokenKind kind, size_t start) {
    tokens.push_back({kind, std::string(sql.substr(start, i - start))});
  };
  while (i < n) {
    const size_t start = i;
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < n && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
      push(TokenKind::Space, start);
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
      push(TokenKind::Comment, start);
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      if (end == std::string_view::npos) throw ConditionError(Condition::SyntaxError, "/*");
      i = end + 2;
      push(TokenKind::Comment, start);
    } else if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      ++i;
      for (;;) {
        if (i >= n) {
          throw ConditionError(c == '\'' ? Condition::UnclosedLiteral : Condition::SyntaxError,
                               std::string(sql.substr(start + 1)));
        }
        if (sql[i] == close) {
          // A doubled closer is content, so 'it''s' stays one token with both quotes in its text.
          if (i + 1 < n && sql[i + 1] == close) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      push(c == '\'' ? TokenKind::String : TokenKind::QuotedIdent, start);
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
      // Deliberately loose: 0xFF and 1.2.3 are each one token, with no check of the value.
      while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.')) {
        // Steps over the exponent letter so that the next increment takes the sign, keeping 1.5e-3
        // whole.
        if ((sql[i] == 'e' || sql[i] == 'E') && i + 1 < n && (sql[i + 1] == '+' || sql[i + 1] == '-')) ++i;
        ++i;
      }
      push(TokenKind::Number, start);
    } else if (c == '@') {
      ++i;
      while (i < n && (WordChar(sql[i]))) ++i;
      push(TokenKind::Variable, start);
    } else if (WordStart(c)) {
      while (i < n && WordChar(sql[i])) ++i;
      push(TokenKind::Word, start);
    } else if (c == '?') {
      ++i;
      push(TokenKind::Param, start);
    } else if (c == ':' && i + 1 < n && (std::isalnum(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
      ++i;
      while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_')) ++i;
      push(TokenKind::Param, start);
    } else {
      static constexpr std::string_view kTwo[] = {"||", "<=", ">=", "<>", "!=", "=="};
      // One character is the default; a match below widens it to two. At the end of the input
      // substr just returns less, so no bounds check is needed.
      ++i;
      for (auto two : kTwo)
        if (sql.substr(start, 2) == two) i = start + 2;
      push(TokenKind::Punct, start);
    }
  }
  return tokens;
}

}  // namespace sqlengine
