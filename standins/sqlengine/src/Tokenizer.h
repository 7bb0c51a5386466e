// Splits statement text into tokens so that rewrites never touch the inside
// of literals, quoted identifiers or comments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sqlengine {

enum class TokenKind { Space, Comment, String, QuotedIdent, Word, Number, Param, Variable, Punct };

struct Token {
  TokenKind kind;
  std::string text;  // as written; a rewrite replaces it
};

// Raises EngineError (the dialect's syntax condition) on an unclosed literal.
std::vector<Token> Tokenize(std::string_view sql);

// Word comparison without regard to ASCII case.
bool SameWord(std::string_view a, std::string_view b);

// The name a word or quoted identifier stands for.
std::string IdentName(const Token& token);

// `text` between two `quote` characters, inner ones doubled.
std::string QuoteWith(std::string_view text, char quote);

}  // namespace sqlengine
