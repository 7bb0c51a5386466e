// The version 7 calls over the SQLite server emulator playing Oracle. State
// lives here, keyed by the addresses of the caller's data areas; of the
// caller's memory only the published fields of a data area (rc, v2_rc, rpc)
// and the bound output buffers are written.
#define KV_OCI7_DECLARE_CALLS
#include "KvOci7.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "StandinConfig.h"
#include "Values.h"
#include "sqlengine/RoundTrips.h"
#include "sqlengine/Session.h"

namespace oci7standin {
namespace {

std::mutex gMutex;

struct Logon {
  std::unique_ptr<sqlengine::Session> session;
  // Counts the ends of transactions. The engine resets the open results at
  // an end, so a result opened before one cannot go on where it was.
  uint64_t transactionEnds = 0;
  ClientText client;
  bool dbmsLockGranted = true;
  std::vector<std::string> tablespaces;  // those that exist, in upper case
};

struct InBind {
  int32_t type = 0;
  const unsigned char* value = nullptr;
  int32_t length = 0;
  const int16_t* indicator = nullptr;
  bool inPieces = false;  // obindps: the data comes through osetpi during oexec
};

struct Cursor {
  const void* lda = nullptr;
  std::unique_ptr<sqlengine::Statement> stmt;
  bool ddl = false, query = false;
  std::string text;  // a DDL statement's, checked before it runs
  std::map<int, InBind> binds;
  // The placeholder number (":n") of each parameter from 1, found once at
  // the parse instead of for every value bound; 0 for one of another form.
  std::vector<int> placeholders;
  // The bind of each parameter from 1 (null: none), made again after a bind changes.
  std::vector<const InBind*> bound;
  bool boundStale = true;
  std::map<int, OutDefine> defines;
  bool open = false, pending = false;  // a result is open; its next row is read
  uint64_t openedIn = 0;               // the logon's transactionEnds when it opened
  bool piecesWanted = false, lastGiven = false;
  int piecesGiven = 0;
  std::string pieces;
};

std::map<const void*, std::unique_ptr<Logon>> gLogons;    // by logon data area
std::map<const void*, std::unique_ptr<Cursor>> gCursors;  // by cursor data area
// The text of the last error of a logon (and its cursors), for oerhms.
std::map<const void*, std::pair<int, std::string>> gErrors;

const char* StandardText(int code) {
  switch (code) {
    case 0:
      return "normal, successful completion";
    case 1001:
      return "invalid cursor";
    case 1002:
      return "fetch out of sequence";
    case 1003:
      return "no statement parsed";
    case 1007:
      return "variable not in select list";
    case 1008:
      return "not all variables bound";
    case 1010:
      return "invalid OCI operation";
    case 1012:
      return "not logged on";
    case 1017:
      return "invalid username/password; logon denied";
    case 1403:
      return "no data found";
    case 1405:
      return "fetched column value is NULL";
    case 1406:
      return "fetched column value was truncated";
    case 3115:
      return "unsupported network datatype or representation";
    case 3127:
      return "no new operations allowed until the active operation ends";
    case 3129:
      return "the next piece to be inserted is required";
    case 12154:
      return "TNS:could not resolve the connect identifier specified";
    default:
      return "message not found";
  }
}

int32_t Fail(KvOciDataArea* area, const void* lda, int code, const std::string& text = {}) {
  area->rc = static_cast<uint16_t>(code);
  area->v2_rc = static_cast<int16_t>(-code);
  gErrors[lda] = {code, text.empty() ? StandardText(code) : text};
  return code;
}

int32_t Ok(KvOciDataArea* area) {
  area->rc = 0;
  area->v2_rc = 0;
  return 0;
}

std::string Arg(const char* text, int32_t length) {
  if (!text) return {};
  return length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
}

// Oracle's DDL commits the open transaction before it runs and after.
bool IsDdl(const std::string& text) {
  auto word = [&](size_t& at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    std::string w;
    while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])))
      w += static_cast<char>(std::toupper(static_cast<unsigned char>(text[at++])));
    return w;
  };
  size_t at = 0;
  const std::string first = word(at);
  if (first == "ALTER") return word(at) != "SESSION";
  return first == "CREATE" || first == "DROP" || first == "TRUNCATE" || first == "RENAME" || first == "COMMENT" ||
         first == "GRANT" || first == "REVOKE";
}

// The statement's words in upper case, quoted names without their quotes.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    const auto ch = static_cast<unsigned char>(text[at]);
    if (std::isalnum(ch) || ch == '_' || ch == '$' || ch == '"') {
      std::string w;
      if (ch == '"') {
        const size_t end = text.find('"', at + 1);
        w = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end == std::string::npos ? text.size() : end + 1;
      } else {
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' ||
                                    text[at] == '$' || text[at] == '#'))
          w += text[at++];
      }
      for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      words.push_back(w);
    } else {
      if (ch == '\'') break;  // names only before the first literal
      ++at;
    }
  }
  return words;
}

// The refusal a real server gives before it runs a DDL statement, or 0:
// ORA-00959 for an unknown tablespace, ORA-02266 for the truncation of a
// table whose keys an enabled foreign key of another table references.
int RefusedDdl(sqlengine::Session& s, const Logon& l, const std::string& sql, std::string& error) {
  const std::vector<std::string> w = Words(sql);
  if (w.empty()) return 0;
  if (w[0] == "CREATE" || w[0] == "ALTER") {
    for (size_t k = 0; k + 1 < w.size(); ++k) {
      if (w[k] != "TABLESPACE") continue;
      if (std::find(l.tablespaces.begin(), l.tablespaces.end(), w[k + 1]) == l.tablespaces.end()) {
        error = "tablespace '" + w[k + 1] + "' does not exist";
        return 959;
      }
    }
    return 0;
  }
  if (w[0] != "TRUNCATE" || w.size() < 3 || w[1] != "TABLE" || w[2].find('\'') != std::string::npos) return 0;
  // Every schema's foreign keys count, those the user cannot see included.
  auto q = s.Prepare(
      "SELECT c.constraint_name FROM main.standin_constraints c, main.standin_constraints p WHERE "
      "c.constraint_type = 'R' AND c.status = 'ENABLED' AND c.r_constraint_name = p.constraint_name AND "
      "p.table_name = '" +
      w[2] + "' AND c.table_name <> p.table_name");
  const bool referenced = q->Step();
  q.reset();
  s.Commit();  // the read ends with the statement, as the DDL's own commit would end it
  if (!referenced) return 0;
  error = "unique/primary keys in table referenced by enabled foreign keys";
  return 2266;
}

// The first column of the first row of `sql`, empty when no row.
std::string FirstText(sqlengine::Session& s, const std::string& sql) {
  auto q = s.Prepare(sql);
  std::string out = q->Step() ? std::string(q->ColumnText(0)) : std::string();
  return out;
}

std::string Literal(const std::string& text) {
  std::string out = "'";
  for (char ch : text) out += ch == '\'' ? std::string("''") : std::string(1, ch);
  return out + "'";
}

// A primary or unique key is enforced by its index, named after it: a key
// disabled without KEEP INDEX loses the index (and its uniqueness), and
// ENABLE builds it again, validating every row (ORA-02437, ORA-02299). The
// index of an enabled key cannot be dropped (ORA-02429). 0 or the refusal.
int KeyIndexDdl(sqlengine::Session& s, const Logon& l, const std::string& sql, std::string& error) {
  const std::vector<std::string> w = Words(sql);
  const auto forget = [&](const std::string& index) {
    s.Execute("DELETE FROM main.standin_index_tablespaces WHERE index_name = " + Literal(index));
  };
  if (w.size() == 3 && w[0] == "DROP" && w[1] == "INDEX") {
    if (FirstText(s, "SELECT 1 FROM main.standin_constraints WHERE constraint_name = " + Literal(w[2]) +
                         " AND constraint_type IN ('P', 'U') AND status = 'ENABLED'")
            .empty()) {
      forget(w[2]);
      return 0;
    }
    error = "cannot drop index used for enforcement of unique/primary key";
    return 2429;
  }
  if (w.size() < 6 || w[0] != "ALTER" || w[1] != "TABLE" || w[4] != "CONSTRAINT" ||
      (w[3] != "ENABLE" && w[3] != "DISABLE"))
    return 0;
  const bool enable = w[3] == "ENABLE";
  const bool keepIndex = std::find(w.begin(), w.end(), "KEEP") != w.end();
  auto q = s.Prepare(
      "SELECT constraint_type, status, column_names FROM main.standin_constraints WHERE "
      "constraint_name = " +
      Literal(w[5]) + " AND table_name = " + Literal(w[2]) + " AND constraint_type IN ('P', 'U')");
  if (!q->Step()) return 0;
  const std::string type(q->ColumnText(0)), status(q->ColumnText(1)), columns(q->ColumnText(2));
  q.reset();
  const bool indexed =
      !FirstText(
           s, "SELECT 1 FROM main.sqlite_schema WHERE type = 'index' AND name = " + Literal(w[5]) + " COLLATE NOCASE")
           .empty();
  if (!enable) {
    if (status == "ENABLED" && indexed && !keepIndex) {
      s.Execute("DROP INDEX \"" + w[5] + "\"");
      forget(w[5]);
    }
    return 0;
  }
  if (indexed || columns.empty()) return 0;
  try {
    s.Execute("CREATE UNIQUE INDEX \"" + w[5] + "\" ON \"" + w[2] + "\" (" + columns + ")");
  } catch (const sqlengine::EngineError& e) {
    if (e.Native() != 1) throw;
    error = "cannot validate (" + w[5] + ") - " +
            std::string(type == "P" ? "primary key violated" : "duplicate keys found");
    return type == "P" ? 2437 : 2299;
  }
  forget(w[5]);
  s.Execute("INSERT INTO main.standin_index_tablespaces (index_name, tablespace_name) VALUES (" + Literal(w[5]) + ", " +
            Literal(l.tablespaces.empty() ? std::string("SYSTEM") : l.tablespaces.front()) + ")");
  return 0;
}

void EndFailedDdl(sqlengine::Session& s, Logon& l) {
  try {
    s.Rollback();
  } catch (const sqlengine::EngineError&) {
  }
  ++l.transactionEnds;
}

bool MentionsDbmsLock(const std::string& text) {
  std::string upper(text);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return upper.find("DBMS_LOCK") != std::string::npos;
}

Cursor* FindCursor(KvOciCda* cda) {
  auto it = gCursors.find(cda);
  return it == gCursors.end() ? nullptr : it->second.get();
}

Logon* FindLogon(const void* lda) {
  auto it = gLogons.find(lda);
  return it == gLogons.end() ? nullptr : it->second.get();
}

// Binds the values of array row `row` to every placeholder; 0 or an error code.
int BindRow(Cursor& c, const ClientText& client, int32_t row, std::string& error) {
  sqlengine::Statement& s = *c.stmt;
  if (c.boundStale) {
    c.bound.assign(c.placeholders.size(), nullptr);
    for (size_t k = 1; k < c.placeholders.size(); ++k) {
      auto it = c.placeholders[k] > 0 ? c.binds.find(c.placeholders[k]) : c.binds.end();
      if (it != c.binds.end()) c.bound[k] = &it->second;
    }
    c.boundStale = false;
  }
  for (int k = 1; k < static_cast<int>(c.bound.size()); ++k) {
    if (!c.bound[static_cast<size_t>(k)]) return 1008;
    const InBind& b = *c.bound[static_cast<size_t>(k)];
    if (b.inPieces) {
      s.BindBlob(k, c.pieces.data(), c.pieces.size());
      continue;
    }
    const unsigned char* value = b.value + static_cast<size_t>(row) * static_cast<size_t>(b.length);
    if (b.indicator && b.indicator[row] < 0) {
      s.BindNull(k);
      continue;
    }
    const int code = BindValue(s, k, b.type, value, b.length, client, error);
    if (code) return code;
  }
  return 0;
}

// Runs the parsed statement once with the values of `row`.
int RunOnce(Cursor& c, const ClientText& client, int32_t row, int64_t& changed, std::string& error) {
  c.stmt->Reset();
  c.open = c.pending = false;
  if (int code = BindRow(c, client, row, error)) return code;
  bool more = c.stmt->Step();
  if (c.query) {
    c.open = true;
    c.pending = more;
    changed = 0;
    return 0;
  }
  while (more) more = c.stmt->Step();
  changed = c.stmt->Changes();
  return 0;
}

}  // namespace
}  // namespace oci7standin

using namespace oci7standin;

#define KV_OCI_EXPORT extern "C" __attribute__((visibility("default")))

KV_OCI_EXPORT int32_t olog(KvOciLda* lda, unsigned char*, const char* user, int32_t userLength, const char* password,
                           int32_t passwordLength, const char* dataSource, int32_t dataSourceLength, uint32_t) {
  sqlengine::RoundTrip(sqlengine::Trip::Logon);
  std::lock_guard<std::mutex> lock(gMutex);
  lda->rpc = 0;
  DataSource ds;
  if (!FindDataSource(Arg(dataSource, dataSourceLength), ds)) return Fail(lda, lda, 12154);
  sqlengine::SessionOptions o{ds.dataDirectory, ds.database, Arg(user, userLength), Arg(password, passwordLength),
                              ds.tracePath};
  auto logon = std::make_unique<Logon>();
  logon->dbmsLockGranted = ds.dbmsLockGranted;
  logon->tablespaces = ds.tablespaces;
  if (ds.realServer) {
    // The client library's character set comes from NLS_LANG.
    logon->client.needsNul = true;
    if (!ClientCharset(std::getenv("NLS_LANG"), logon->client.charset))
      return Fail(lda, lda, 12705, "Cannot access NLS data files or invalid environment specified");
  }
  try {
    logon->session = sqlengine::Session::Open(sqlengine::OracleDialect(), o);
    logon->session->SetAutocommit(false);
    gLogons[lda] = std::move(logon);
  } catch (const sqlengine::EngineError& e) {
    return Fail(lda, lda, e.Native(), e.what());
  }
  return Ok(lda);
}

KV_OCI_EXPORT int32_t ologof(KvOciLda* lda) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gLogons.find(lda);
  if (it == gLogons.end()) return Fail(lda, lda, 1012);
  // The statements go before their session (its open transaction rolls back).
  for (auto& [cda, cursor] : gCursors)
    if (cursor->lda == lda) cursor->stmt.reset();
  gLogons.erase(it);
  sqlengine::WriteRoundTrips();
  return Ok(lda);
}

namespace {
template <typename F>
int32_t OnLogon(KvOciLda* lda, F f) {
  std::lock_guard<std::mutex> lock(gMutex);
  Logon* l = FindLogon(lda);
  if (!l) return Fail(lda, lda, 1012);
  try {
    f(*l);
  } catch (const sqlengine::EngineError& e) {
    return Fail(lda, lda, e.Native(), e.what());
  }
  return Ok(lda);
}
}  // namespace

KV_OCI_EXPORT int32_t ocon(KvOciLda* lda) {
  return OnLogon(lda, [](Logon& l) {
    l.session->SetAutocommit(true);
    ++l.transactionEnds;
  });
}
KV_OCI_EXPORT int32_t ocof(KvOciLda* lda) {
  return OnLogon(lda, [](Logon& l) { l.session->SetAutocommit(false); });
}
KV_OCI_EXPORT int32_t ocom(KvOciLda* lda) {
  sqlengine::RoundTrip(sqlengine::Trip::EndTransaction);
  return OnLogon(lda, [](Logon& l) {
    l.session->Commit();
    ++l.transactionEnds;
  });
}
KV_OCI_EXPORT int32_t orol(KvOciLda* lda) {
  sqlengine::RoundTrip(sqlengine::Trip::EndTransaction);
  return OnLogon(lda, [](Logon& l) {
    l.session->Rollback();
    ++l.transactionEnds;
  });
}

KV_OCI_EXPORT int32_t oerhms(KvOciLda* lda, int16_t code, char* buffer, int32_t bufferSize) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!buffer || bufferSize <= 0) return 0;
  const int number = static_cast<uint16_t>(code);
  auto it = gErrors.find(lda);
  const std::string text = it != gErrors.end() && it->second.first == number ? it->second.second : StandardText(number);
  char head[16];
  std::snprintf(head, sizeof head, "ORA-%05d: ", number);
  const std::string message = head + text;
  const size_t n = std::min(message.size(), static_cast<size_t>(bufferSize - 1));
  std::memcpy(buffer, message.data(), n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

KV_OCI_EXPORT int32_t oopen(KvOciCda* cda, KvOciLda* lda, const char*, int32_t, int32_t, const char*, int32_t) {
  std::lock_guard<std::mutex> lock(gMutex);
  cda->rpc = 0;
  if (!FindLogon(lda)) return Fail(cda, lda, 1012);
  auto cursor = std::make_unique<Cursor>();
  cursor->lda = lda;
  gCursors[cda] = std::move(cursor);
  return Ok(cda);
}

KV_OCI_EXPORT int32_t oclose(KvOciCda* cda) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gCursors.find(cda);
  if (it == gCursors.end()) return Fail(cda, nullptr, 1001);
  gCursors.erase(it);
  return Ok(cda);
}

namespace {
// Runs f on a cursor whose logon is alive; f returns 0 or an error code.
template <typename F>
int32_t OnCursor(KvOciCda* cda, F f) {
  std::lock_guard<std::mutex> lock(gMutex);
  Cursor* c = FindCursor(cda);
  if (!c) return Fail(cda, nullptr, 1001);
  Logon* l = FindLogon(c->lda);
  if (!l) return Fail(cda, c->lda, 1012);
  std::string error;
  try {
    const int code = f(*c, *l, error);
    return code ? Fail(cda, c->lda, code, error) : Ok(cda);
  } catch (const sqlengine::EngineError& e) {
    return Fail(cda, c->lda, e.Native(), e.what());
  }
}
}  // namespace

KV_OCI_EXPORT int32_t oparse(KvOciCda* cda, const char* text, int32_t textLength, int32_t, uint32_t) {
  return OnCursor(cda, [&](Cursor& c, Logon& l, std::string& error) {
    sqlengine::Session& s = *l.session;
    if (c.piecesWanted) return 3127;
    c.stmt.reset();
    c.binds.clear();
    c.boundStale = true;
    c.defines.clear();
    c.open = c.pending = c.query = false;
    cda->rpc = 0;
    const std::string sql = Arg(text, textLength);
    if (!l.dbmsLockGranted && MentionsDbmsLock(sql)) {
      // A package the user may not execute is, to SQL, a name it cannot see.
      error = "\"DBMS_LOCK\".\"REQUEST\": invalid identifier";
      return 904;
    }
    c.ddl = IsDdl(sql);
    c.text = c.ddl ? sql : std::string();
    c.stmt = s.Prepare(sql);
    c.query = c.stmt->ColumnCount() > 0;
    c.placeholders.assign(static_cast<size_t>(c.stmt->ParameterCount()) + 1, 0);
    for (int k = 1; k < static_cast<int>(c.placeholders.size()); ++k) {
      const std::string name = c.stmt->ParameterName(k);
      char* end = nullptr;
      const long n = name.size() > 1 && name[0] == ':' ? std::strtol(name.c_str() + 1, &end, 10) : 0;
      if (end && *end == '\0' && n > 0 && n <= 0x7fffffff) c.placeholders[static_cast<size_t>(k)] = static_cast<int>(n);
    }
    return 0;
  });
}

KV_OCI_EXPORT int32_t obndrn(KvOciCda* cda, int32_t position, unsigned char* value, int32_t length, int32_t type,
                             int32_t, int16_t* indicator, const char*, int32_t, int32_t) {
  return OnCursor(cda, [&](Cursor& c, Logon&, std::string&) {
    if (!SupportedType(type) || length < 0 || (!value && length > 0)) return 3115;
    InBind b;
    b.type = type;
    b.value = value;
    b.length = length;
    b.indicator = indicator;
    c.binds[position] = b;
    c.boundStale = true;
    return 0;
  });
}

KV_OCI_EXPORT int32_t obindps(KvOciCda* cda, uint8_t operation, const char* name, int32_t nameLength, unsigned char*,
                              int32_t length, int32_t type, int32_t, int16_t*, uint16_t*, uint16_t*, int32_t, int32_t,
                              int32_t, int32_t, uint32_t, uint32_t*, const char*, int32_t, int32_t) {
  return OnCursor(cda, [&](Cursor& c, Logon&, std::string& error) {
    const std::string placeholder = Arg(name, nameLength);
    char* end = nullptr;
    const long n = placeholder.size() > 1 && placeholder[0] == ':' ? std::strtol(placeholder.c_str() + 1, &end, 10) : 0;
    if (operation != 0) {
      error = "unimplemented feature: array binding by name (a stand-in that does not play it)";
      return 3001;
    }
    if (!end || *end != '\0' || n <= 0 || length < 0 || (type != KV_OCI_LONG && type != KV_OCI_LONG_RAW)) return 3115;
    InBind b;
    b.type = type;
    b.length = length;
    b.inPieces = true;
    c.binds[static_cast<int>(n)] = b;
    c.boundStale = true;
    return 0;
  });
}

KV_OCI_EXPORT int32_t odefin(KvOciCda* cda, int32_t position, unsigned char* buffer, int32_t length, int32_t type,
                             int32_t, int16_t* indicator, const char*, int32_t, int32_t, uint16_t* returnLength,
                             uint16_t* returnCode) {
  return OnCursor(cda, [&](Cursor& c, Logon&, std::string&) {
    if (!SupportedType(type) || length <= 0 || !buffer) return 3115;
    if (position < 1 || position > c.stmt->ColumnCount()) return 1007;
    c.defines[position] = OutDefine{type, buffer, length, indicator, returnLength, returnCode};
    return 0;
  });
}

KV_OCI_EXPORT int32_t oexec(KvOciCda* cda) {
  sqlengine::RoundTrip(sqlengine::Trip::Execute);
  return OnCursor(cda, [&](Cursor& c, Logon& l, std::string& error) {
    sqlengine::Session& s = *l.session;
    if (!c.stmt) return 1003;
    if (c.piecesWanted) {
      if (!c.lastGiven) return 3129;
    } else {
      for (const auto& [position, b] : c.binds) {
        if (!b.inPieces) continue;
        c.piecesWanted = true;
        c.lastGiven = false;
        c.piecesGiven = 0;
        c.pieces.clear();
        return 3129;
      }
    }
    c.piecesWanted = false;
    if (c.ddl) {
      s.Commit();
      ++l.transactionEnds;
      if (const int refused = RefusedDdl(s, l, c.text, error)) return refused;
      int refused = 0;
      try {
        refused = KeyIndexDdl(s, l, c.text, error);
      } catch (const sqlengine::EngineError&) {
        EndFailedDdl(s, l);
        throw;
      }
      if (refused) {
        EndFailedDdl(s, l);
        return refused;
      }
    }
    int64_t changed = 0;
    int code = 0;
    try {
      code = RunOnce(c, l.client, 0, changed, error);
    } catch (const sqlengine::EngineError&) {
      // A DDL statement that fails undoes itself and leaves no transaction open.
      if (c.ddl) EndFailedDdl(s, l);
      throw;
    }
    c.pieces.clear();
    c.openedIn = l.transactionEnds;
    if (code && c.ddl) EndFailedDdl(s, l);
    if (code) return code;
    if (c.ddl) {
      s.Commit();
      ++l.transactionEnds;
    }
    cda->rpc = static_cast<uint32_t>(changed);
    return 0;
  });
}

// A build without oexn plays a client library that lacks a call.
#ifndef KV_OCI7_STANDIN_WITHOUT_OEXN
KV_OCI_EXPORT int32_t oexn(KvOciCda* cda, int32_t rows, int32_t startRow) {
  sqlengine::RoundTrip(sqlengine::ExecuteTrip(static_cast<size_t>(rows - startRow)));
  return OnCursor(cda, [&](Cursor& c, Logon& l, std::string& error) {
    sqlengine::Session& s = *l.session;
    if (!c.stmt) return 1003;
    if (c.query || c.ddl || c.piecesWanted || startRow < 0 || rows < startRow) return 1010;
    for (const auto& [position, b] : c.binds)
      if (b.inPieces) return 1010;
    cda->rpc = 0;
    // Rows done before a failing row stay done; rpc tells how many.
    s.BeginArray();
    struct End {
      sqlengine::Session& s;
      ~End() {
        try {
          s.EndArray();
        } catch (const sqlengine::EngineError&) {
        }
      }
    } end{s};
    for (int32_t row = startRow; row < rows; ++row) {
      int64_t changed = 0;
      if (int code = RunOnce(c, l.client, row, changed, error)) return code;
      cda->rpc += static_cast<uint32_t>(changed);
    }
    return 0;
  });
}
#endif

KV_OCI_EXPORT int32_t ofen(KvOciCda* cda, int32_t rows) {
  sqlengine::RoundTrip(sqlengine::FetchTrip(static_cast<size_t>(rows)));
  return OnCursor(cda, [&](Cursor& c, Logon& l, std::string& error) {
    if (!c.open || rows < 1) return 1002;
    if (c.openedIn != l.transactionEnds) {
      // Never the first rows again: the stand-in cannot fetch across a commit.
      c.open = c.pending = false;
      error = "fetch out of sequence (the stand-in closes open results when a transaction ends)";
      return 1002;
    }
    FetchState state;
    int32_t got = 0;
    try {
      for (; got < rows && c.pending; ++got) {
        if (int code = WriteRow(*c.stmt, c.defines, got, state, l.client, error)) {
          cda->rpc += static_cast<uint32_t>(got);
          return code;
        }
        c.pending = c.stmt->Step();
      }
    } catch (...) {
      cda->rpc += static_cast<uint32_t>(got);
      c.open = c.pending = false;
      throw;
    }
    cda->rpc += static_cast<uint32_t>(got);
    if (state.truncated) return 1406;
    if (state.nullWithoutIndicator) return 1405;
    return got < rows ? 1403 : 0;
  });
}

KV_OCI_EXPORT int32_t ocan(KvOciCda* cda) {
  return OnCursor(cda, [&](Cursor& c, Logon&, std::string&) {
    if (c.stmt) c.stmt->Reset();
    c.open = c.pending = false;
    return 0;
  });
}

KV_OCI_EXPORT int32_t ogetpi(KvOciCda* cda, uint8_t* piece, void** context, uint32_t* iteration, uint32_t* index) {
  return OnCursor(cda, [&](Cursor& c, Logon&, std::string&) {
    if (!c.piecesWanted || c.lastGiven) return 1010;
    if (piece) *piece = c.piecesGiven == 0 ? KV_OCI_FIRST_PIECE : KV_OCI_NEXT_PIECE;
    if (context) *context = nullptr;
    if (iteration) *iteration = 0;
    if (index) *index = 0;
    return 0;
  });
}

KV_OCI_EXPORT int32_t osetpi(KvOciCda* cda, uint8_t piece, void* buffer, uint32_t* length) {
  return OnCursor(cda, [&](Cursor& c, Logon&, std::string&) {
    if (!c.piecesWanted || c.lastGiven || !length || (*length > 0 && !buffer)) return 1010;
    c.pieces.append(static_cast<const char*>(buffer), *length);
    ++c.piecesGiven;
    c.lastGiven = piece == KV_OCI_LAST_PIECE || piece == KV_OCI_ONE_PIECE;
    return 0;
  });
}
