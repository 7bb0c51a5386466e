// Applies a dialect's rule table to the tokens of one statement.
#include <cctype>
#include <span>
#include <sstream>

#include "Dialect.h"
#include "Tokenizer.h"

namespace sqlengine {
namespace {

bool Significant(const Token& t) { return t.kind != TokenKind::Space && t.kind != TokenKind::Comment; }

std::vector<std::string> Elements(const char* pattern) {
  std::vector<std::string> out;
  std::istringstream in(pattern);
  std::string e;
  while (in >> e) out.push_back(e);
  return out;
}

using Element = PatternElement;
using Pattern = std::vector<Element>;

Pattern Compile(const char* pattern) {
  static const std::pair<const char*, Element::Kind> kCaptures[] = {
      {"$rest", Element::Kind::Rest}, {"$end", Element::Kind::End},   {"$ident", Element::Kind::Ident},
      {"$num", Element::Kind::Num},   {"$str", Element::Kind::Str},   {"$word", Element::Kind::Word},
      {"$var", Element::Kind::Var},   {"$temp", Element::Kind::Temp}, {"$any", Element::Kind::Any}};
  Pattern out;
  for (const std::string& e : Elements(pattern)) {
    Element element;
    for (const auto& [name, kind] : kCaptures)
      if (e == name) element.kind = kind;
    if (element.kind == Element::Kind::Literal) {
      if (e.size() > 1 && e.find('/') != std::string::npos && std::isalpha(static_cast<unsigned char>(e[0]))) {
        for (size_t start = 0;;) {
          const size_t slash = e.find('/', start);
          element.words.push_back(e.substr(start, slash - start));
          if (slash == std::string::npos) break;
          start = slash + 1;
        }
      } else {
        element.words.push_back(e);
      }
    }
    out.push_back(std::move(element));
  }
  return out;
}

bool MatchesLiteral(const Element& element, const Token& token) {
  if (token.kind != TokenKind::Word && token.kind != TokenKind::Punct) return false;
  for (const std::string& word : element.words)
    if (SameWord(word, token.text)) return true;
  return false;
}

struct Match {
  size_t end = 0;  // index into sig after the match
  std::vector<std::string> captures;
};

// Tries `pattern` at significant position `pos`.
bool TryMatch(const Pattern& pattern, const std::vector<Token*>& sig, size_t pos, Match& m) {
  using Kind = Element::Kind;
  m.captures.clear();
  size_t i = pos;
  for (const Element& e : pattern) {
    if (e.kind == Kind::Rest) {
      std::string rest;
      for (size_t k = i; k < sig.size(); ++k) rest += (k > i ? " " : "") + sig[k]->text;
      m.captures.push_back(rest);
      i = sig.size();
      continue;
    }
    if (e.kind == Kind::End) {
      if (i < sig.size() && !(i + 1 == sig.size() && sig[i]->text == ";")) return false;
      continue;
    }
    if (i >= sig.size()) return false;
    const Token& t = *sig[i];
    switch (e.kind) {
      case Kind::Ident:
        if (t.kind != TokenKind::Word && t.kind != TokenKind::QuotedIdent) return false;
        m.captures.push_back(IdentName(t));
        break;
      case Kind::Num: {
        std::string value;
        if (t.kind == TokenKind::Punct && t.text == "-" && i + 1 < sig.size() &&
            sig[i + 1]->kind == TokenKind::Number) {
          value = "-";
          ++i;
        }
        if (sig[i]->kind != TokenKind::Number) return false;
        m.captures.push_back(value + sig[i]->text);
        break;
      }
      case Kind::Str:
        if (t.kind != TokenKind::String) return false;
        m.captures.push_back(t.text);
        break;
      case Kind::Word:
        if (t.kind != TokenKind::Word) return false;
        m.captures.push_back(t.text);
        break;
      case Kind::Var:
        if (t.kind != TokenKind::Variable) return false;
        m.captures.push_back(t.text);
        break;
      case Kind::Temp:
        if (t.kind != TokenKind::Word || t.text[0] != '#') return false;
        m.captures.push_back(t.text);
        break;
      case Kind::Any:
        m.captures.push_back(t.text);
        break;
      default:
        if (!MatchesLiteral(e, t)) return false;
    }
    ++i;
  }
  m.end = i;
  return true;
}

std::string Substitute(const char* pattern, const std::vector<std::string>& captures) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (*p == '$' && p[1] == 'q' && std::isdigit(static_cast<unsigned char>(p[2]))) {
      const size_t k = static_cast<size_t>(p[2] - '1');
      if (k < captures.size()) out += QuoteWith(captures[k], '\'');
      p += 2;
    } else if (*p == '$' && std::isdigit(static_cast<unsigned char>(p[1]))) {
      const size_t k = static_cast<size_t>(p[1] - '1');
      if (k < captures.size()) out += captures[k];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// The tables of the FROM list of a select (the first name of each item).
std::vector<std::string> FromTables(const std::vector<Token*>& sig) {
  std::vector<std::string> tables;
  int depth = 0;
  bool inFrom = false, expectName = false;
  for (const Token* t : sig) {
    if (t->text == "(") ++depth;
    if (t->text == ")") --depth;
    if (depth != 0) continue;
    if (t->kind == TokenKind::Word) {
      static const char* const kEnd[] = {"WHERE", "GROUP", "ORDER", "HAVING", "FOR", "UNION", "MINUS", "INTERSECT"};
      bool ends = false;
      for (const char* e : kEnd) ends = ends || SameWord(t->text, e);
      if (SameWord(t->text, "FROM")) {
        inFrom = expectName = true;
        continue;
      }
      if (inFrom && ends) break;
    }
    if (!inFrom) continue;
    if (t->text == ",") {
      expectName = true;
    } else if (expectName && (t->kind == TokenKind::Word || t->kind == TokenKind::QuotedIdent)) {
      tables.push_back(IdentName(*t));
      expectName = false;
    }
  }
  return tables;
}

// 'dd/mm/yyyy hh:mm:ss' (the session's date format) as SQLite's date text.
bool SessionDate(const std::string& literal, std::string& iso) {
  static const char kShape[] = "'99/99/9999 99:99:99'";
  if (literal.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < literal.size(); ++i)
    if (kShape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(literal[i])) : kShape[i] != literal[i])
      return false;
  iso = "'" + literal.substr(7, 4) + "-" + literal.substr(4, 2) + "-" + literal.substr(1, 2) + literal.substr(11);
  return true;
}

// SQLite's own words, functions and forms, which no server it plays knows:
// tried after the dialect's rules, so that a dialect's rewrite of its own
// function into SQLite's (ISNULL into ifnull) comes first.
constexpr Rule kSqliteOnly[] = {
    {nullptr, false, "LIMIT/GLOB/REGEXP/AUTOINCREMENT/PRAGMA/ATTACH/DETACH/VACUUM/REINDEX/ISNULL/NOTNULL",
     RuleAction::Refuse, nullptr},
    {nullptr, false,
     "IFNULL/TYPEOF/GROUP_CONCAT/PRINTF/STRFTIME/JULIANDAY/DATETIME/DATE/TOTAL/ZEROBLOB/RANDOMBLOB/LIKELY/UNLIKELY/"
     "HEX/QUOTE/CHANGES/TOTAL_CHANGES/LAST_INSERT_ROWID/SQLITE_VERSION (",
     RuleAction::Refuse, nullptr},
    {nullptr, true, "EXPLAIN/REPLACE $rest", RuleAction::Refuse, nullptr},
    {nullptr, false, "INSERT OR", RuleAction::Refuse, nullptr},
    {nullptr, false, "ON CONFLICT", RuleAction::Refuse, nullptr},
    {nullptr, false, "IF NOT EXISTS", RuleAction::Refuse, nullptr},
    {nullptr, false, "WITHOUT ROWID", RuleAction::Refuse, nullptr},
    {nullptr, false, "CREATE TEMP/TEMPORARY", RuleAction::Refuse, nullptr},
    {nullptr, false, "==", RuleAction::Refuse, nullptr},
};

}  // namespace

RuleSet::RuleSet(const Dialect& dialect) {
  for (const std::span<const Rule> table : {dialect.rules, std::span<const Rule>(kSqliteOnly)})
    for (const Rule& r : table) {
      rules.push_back(&r);
      patterns.push_back(Compile(r.pattern));
    }
}

Rewritten Rewrite(const Dialect& dialect, std::string_view text) { return Rewrite(RuleSet(dialect), text); }

Rewritten Rewrite(const RuleSet& ruleSet, std::string_view text) {
  std::vector<Token> tokens = Tokenize(text);
  std::vector<Token*> sig;
  for (auto& t : tokens)
    if (Significant(t)) sig.push_back(&t);
  Rewritten out;
  // Blanks out significant tokens [from, to) and what lies between them.
  auto blank = [&](size_t from, size_t to) {
    if (from >= to) return;
    for (Token* t = sig[from]; t <= sig[to - 1]; ++t) t->text.clear();
  };
  const std::vector<const Rule*>& rules = ruleSet.rules;

  const bool empty = sig.empty();
  for (size_t pos = 0; pos < sig.size(); ++pos) {
    if (sig[pos]->text.empty()) continue;  // already rewritten away
    for (size_t r = 0; r < rules.size(); ++r) {
      const Rule& rule = *rules[r];
      if (rule.anchored && pos != 0) continue;
      if (rule.startsWith && (empty || !SameWord(sig[0]->text, rule.startsWith))) continue;
      Match m;
      if (!TryMatch(ruleSet.patterns[r], sig, pos, m)) continue;
      std::string matched;
      for (size_t k = pos; k < m.end; ++k) matched += (k > pos ? " " : "") + sig[k]->text;
      switch (rule.action) {
        case RuleAction::Replace:
          blank(pos, m.end);
          sig[pos]->text = Substitute(rule.argument, m.captures);
          break;
        case RuleAction::Refuse:
          throw ConditionError(Condition::NotSupported, matched);
        case RuleAction::LockTimeout:
        case RuleAction::AnsiPadding:
        case RuleAction::AcceptSession:
          out.isSession = true;
          out.sessionAction = rule.action;
          out.sessionValue = m.captures.empty() ? std::string() : m.captures[0];
          return out;
        case RuleAction::UpdateLockHint: {
          for (size_t k = pos; k-- > 0;) {
            if (sig[k]->kind == TokenKind::Word || sig[k]->kind == TokenKind::QuotedIdent) {
              out.lockTables.push_back(IdentName(*sig[k]));
              break;
            }
          }
          blank(pos, m.end);
          break;
        }
        case RuleAction::DropQualifiedIndex:
          out.checkIndexTable = m.captures.at(0);
          out.checkIndexName = m.captures.at(1);
          blank(pos, m.end);
          sig[pos]->text = "DROP INDEX " + QuoteWith(m.captures[1], '"');
          break;
        case RuleAction::ConstraintState:
          // The table is the last name: "dbo.T" names T.
          out.constraintTable = m.captures.at(m.captures.size() - 1);
          out.constraintEnabled = rule.argument[0] == '1';
          blank(pos, m.end);
          sig[pos]->text = "INSERT OR REPLACE INTO main.standin_constraint_state(table_name, enabled) VALUES (" +
                           QuoteWith(out.constraintTable, '\'') + ", " + rule.argument + ")";
          break;
        case RuleAction::DropOuterJoinEscape: {
          int depth = 0;
          size_t close = sig.size();
          for (size_t k = m.end; k < sig.size(); ++k) {
            if (sig[k]->text == "{") ++depth;
            if (sig[k]->text == "}") {
              if (depth == 0) {
                close = k;
                break;
              }
              --depth;
            }
          }
          if (close == sig.size()) throw ConditionError(Condition::SyntaxError, "{oj");
          blank(pos, m.end);
          sig[close]->text.clear();
          break;
        }
        case RuleAction::RowLock:
          for (auto& table : FromTables(sig)) out.lockTables.push_back(std::move(table));
          blank(pos, m.end);
          break;
        case RuleAction::NoWait:
          out.noWait = true;
          blank(pos, m.end);
          break;
        case RuleAction::SessionLiteral: {
          std::string iso;
          if (sig[pos]->text == "''")
            sig[pos]->text = "NULL";
          else if (SessionDate(sig[pos]->text, iso))
            sig[pos]->text = iso;
          break;
        }
        case RuleAction::DateEscape: {
          std::string literal = m.captures.at(0);
          for (size_t k = 1; k + 1 < literal.size() && k < 11; ++k)
            if (literal[k] == '/') literal[k] = '-';
          blank(pos, m.end);
          sig[pos]->text = literal;
          break;
        }
      }
      break;  // one rule per position
    }
  }
  for (const auto& t : tokens) out.sql += t.text;
  return out;
}

}  // namespace sqlengine
