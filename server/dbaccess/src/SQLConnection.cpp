/*
 * Opens, shares and closes Oracle and SQL Server sessions, and hands out sequence ids over them. A
 * logon runs through Connect, Open, LogonBackEnd and Complete in that order; Complete then opens a
 * second, child connection or borrows one from the process-wide registry. The child has a session
 * of its own, so NextId can commit its counter without committing the parent's work. Close takes
 * the connection out of the registry, settles who owns the child, picks a new current connection
 * and then disconnects. The remaining functions run catalog queries and DDL over an open session.
 */
#include "SQLConnection.h"

#include <algorithm>
#include <cctype>

#include "KvSeam.h"
#include "SQLBackEnd.h"
#include "SQLException.h"
#include "SQLModify.h"
#include "SQLSelect.h"
#include "SQLText.h"

namespace {
// The function-local static is set up on first use, so a connection created by another file's
// global initialiser already finds it ready. The registry below works the same way.
SQLConnection*& CurrentSlot() {
  static SQLConnection* current = nullptr;
  return current;
}
std::vector<SQLConnectionParams>& RegistryList() {
  static std::vector<SQLConnectionParams> registry;
  return registry;
}
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Strips trailing blanks and NULs, so that a name padded to a fixed width still compares equal to
// the plain one.
std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}
}  // namespace

// Options from the command line win; the configuration only fills what they leave empty. A run
// with a database but no type resolves to SQL Server, and one with no type in either place
// resolves to Oracle.
SQLConnectionOptions SQLResolveConnectionOptions(int argc, const char* const* argv) {
  SQLConnectionOptions o;
  o.user = kvseam::Option(argc, argv, "user");
  o.password = kvseam::Option(argc, argv, "psw");
  o.dataSource = kvseam::Option(argc, argv, "dsn");
  o.database = kvseam::Option(argc, argv, "db");
  std::string type = kvseam::Option(argc, argv, "dbtype");
  if (o.dataSource.empty()) o.dataSource = kvseam::ConfigValue("admindatabase/@server", "");
  if (type.empty() && !o.database.empty()) type = "SQLSERVER";
  // Without options the configuration's own server type decides, so that a
  // configuration-only run can reach SQL Server.
  if (type.empty()) type = kvseam::ConfigValue("admindatabase/@servertype", "");
  type = Upper(type);
  // Oracle is matched as a part of the text, so "Oracle10" passes, while SQL Server must match as
  // a whole word. Other non-empty types are refused.
  if (type.empty() || type.find("ORACLE") != std::string::npos) {
    o.dbms = SQLDbms::Oracle;
  } else if (type == "SQLSERVER") {
    o.dbms = SQLDbms::SqlServer;
  } else {
    throw SQLException(kvseam::Message(226014), 0);
  }
  // For Oracle the user has no fallback in the configuration: a missing one stays empty and Open
  // refuses it.
  if (o.dbms == SQLDbms::SqlServer) {
    if (o.user.empty()) o.user = kvseam::ConfigValue("admindatabase/@user", "");
    if (o.database.empty()) o.database = kvseam::ConfigValue("admindatabase/@database", "");
  }
  // No password = user name: an empty password stays empty unless the
  // configuration holds one, and the logon then refuses it.
  if (o.password.empty()) o.password = kvseam::ConfigValue("admindatabase/@password", "");
  return o;
}

// Creates the child object but does not log it on; Complete does that. The child is built with
// withoutChild set, which ends the recursion after one level.
SQLConnection::SQLConnection(bool makeCurrent, SQLDbms dbms, bool withoutChild)
    : dbms_(dbms), withoutChild_(withoutChild) {
  if (!withoutChild_) {
    child_ = new SQLConnection(false, dbms, true);
    child_->isChild_ = true;
    ownsChild_ = true;
  }
  if (makeCurrent) CurrentSlot() = this;
}

// An exception leaving a destructor would end the program, so errors from Close stop here.
SQLConnection::~SQLConnection() {
  try {
    Close();
  } catch (const KvException&) {
    // Reported to the log when it was made.
  } catch (const std::exception& e) {
    kvseam::LogError(e.what());
  }
  // Close normally moves the slot to another connection. If it still points here, it is cleared so
  // that Current() cannot return a destroyed object.
  if (CurrentSlot() == this) CurrentSlot() = nullptr;
  if (ownsChild_) delete child_;
}

SQLConnection* SQLConnection::Current() { return CurrentSlot(); }
const std::vector<SQLConnectionParams>& SQLConnection::Registry() { return RegistryList(); }

// A borrowed child is left alone, because its session belongs to another connection and is already
// open.
void SQLConnection::SetDbms(SQLDbms dbms) {
  dbms_ = dbms;
  if (child_ && ownsChild_) child_->dbms_ = dbms;
}

// Keeps what follows the last slash or backslash: "/opt/bin/loader" becomes "loader". The name is
// passed to the server at logon, so it has to be set before Connect.
void SQLConnection::SetApplicationName(const std::string& argv0) {
  size_t cut = argv0.find_last_of("/\\");
  applicationName_ = cut == std::string::npos ? argv0 : argv0.substr(cut + 1);
}

// Compares user, data source and database but not the owner, so it is also true when a different
// connection registered the same logon. Complete relies on this to find a child to share.
bool SQLConnection::IsRegistered() const {
  for (const auto& p : RegistryList())
    if (p.user == params_.user && p.dataSource == params_.dataSource && p.database == params_.database) return true;
  return false;
}

void SQLConnection::ConnectFromCommandLine(int argc, const char* const* argv) {
  SQLConnectionOptions o = SQLResolveConnectionOptions(argc, argv);
  // Must come before Connect: Open creates the back end from dbms_ and keeps it for later logons.
  SetDbms(o.dbms);
  if (argc > 0 && argv[0]) SetApplicationName(argv[0]);
  Connect(o.user, o.password, o.dataSource, o.database);
}

void SQLConnection::Connect(const std::string& user, const std::string& password, const std::string& dataSource,
                            const std::string& database) {
  Open(user.c_str(), password.c_str(), dataSource.c_str(), database.c_str());
}

void SQLConnection::Open(const char* user, const char* password, const char* dataSource, const char* database) {
  // An existing back end is reused on a second Open. Its client library is loaded before the
  // arguments are checked, so a missing client is reported ahead of an empty user name.
  if (!backEnd_) backEnd_ = SQLCreateBackEnd(dbms_);
  if (!backEnd_) throw SQLException("No database client is available for this DBMS", 0);
  try {
    backEnd_->LoadClientLibrary();
  } catch (const SQLBackEndError& e) {
    throw SQLException(e.what(), 0);
  }
  // Null and empty are refused alike, before the server is contacted. Only the database may be
  // missing; it is then passed on as an empty string.
  if (user == nullptr || *user == '\0') throw SQLException("Invalid USERNAME: length must be greater than 0", 0);
  if (password == nullptr || *password == '\0')
    throw SQLException("Invalid PASSWORD: length must be greater than 0", 0);
  if (dataSource == nullptr || *dataSource == '\0')
    throw SQLException("Invalid DATASOURCE: length must be greater than 0", 0);
  LogonBackEnd(user, password, dataSource, database ? database : "");
}

void SQLConnection::RaiseConnectionError(const std::string& nativeMessage, int32_t code, const std::string& text) {
  throw SQLException(nativeMessage + text, code);
}

// Logs on, checks the vendor, applies the session settings and only then calls Complete, so a
// connection whose settings fail is not registered and opens no child.
void SQLConnection::LogonBackEnd(const std::string& user, const std::string& password, const std::string& dataSource,
                                 const std::string& database) {
  bool sqlServer = dbms_ == SQLDbms::SqlServer;
  if (sqlServer)
    kvseam::Console(kvseam::MessageWith(226004, {database, dataSource, user}));
  else
    kvseam::Console(kvseam::MessageWith(226002, {dataSource, user}));
  SQLLogonArgs args{user, password, dataSource, sqlServer ? database : std::string(), applicationName_};
  try {
    backEnd_->Logon(args);
  } catch (const SQLBackEndError& e) {
    kvseam::Console(kvseam::Message(226003) + "\n");
    // The native code is passed on for SQL Server only; a failed Oracle logon carries code 0.
    throw SQLException(kvseam::Message(226007) + "\n" + e.what(), sqlServer ? e.NativeCode() : 0);
  }
  params_.user = user;
  if (sqlServer) {
    // The data source decides which product answers, so the name it reports is checked. Padding
    // and case are removed first: "Microsoft SQL Server " passes.
    std::string name = Upper(TrimRight(backEnd_->DbmsName()));
    if (name != "MICROSOFT SQL SERVER") {
      // The session was opened: close it rather than leak it.
      try {
        backEnd_->Disconnect(false);
      } catch (const SQLBackEndError&) {
      }
      // Dropping the back end makes the next Open create a fresh one.
      backEnd_.reset();
      throw SQLException("DBMS Vendor not supported.", 0);
    }
    // ColumnNameByPosition queries the SQL Server catalog only when this is 1.
    vendorVerified_ = 1;
  } else {
    vendorVerified_ = 0;
  }
  // Set before the session settings run, since Commit, Rollback and Disconnect do nothing while it
  // is false. The handlers below clear it again if a setting fails.
  connected_ = true;
  try {
    SetAutoCommit(false);
    if (sqlServer) {
      // Ends any open transaction first, because ODBC does not allow the isolation level to change
      // inside one.
      backEnd_->Commit();
      backEnd_->SetIsolation(2);
      kvseam::Console(kvseam::Message(226001) + "\n");
      // The value is in milliseconds: a statement waits two seconds for a lock and then fails with
      // error 1222, which SQLException::IsLockConflict recognises.
      ExecuteText("SET LOCK_TIMEOUT 2000");
      ExecuteText("SET ANSI_PADDING OFF");
    } else {
      // Fixes the decimal point, date format and sort order for the session, so that text
      // conversions do not depend on the client's regional settings.
      ExecuteText("ALTER SESSION SET NLS_NUMERIC_CHARACTERS='.,'");
      ExecuteText("ALTER SESSION SET NLS_DATE_FORMAT='DD/MM/YYYY HH24:MI:SS'");
      ExecuteText("ALTER SESSION SET NLS_SORT=BINARY");
      kvseam::Console(kvseam::Message(226001) + "\n");
    }
  } catch (const SQLBackEndError& e) {
    connected_ = false;
    throw SQLException(e.what(), e.NativeCode());
  } catch (...) {
    connected_ = false;
    throw;
  }
  Complete(user, password, dataSource, database);
}

// A child stops after preparing the two statements NextId needs, and is not registered itself. A
// parent finds or connects its child first and registers last, so a failed child logon leaves no
// registry entry.
void SQLConnection::Complete(const std::string& user, const std::string& password, const std::string& dataSource,
                             const std::string& database) {
  params_.user = user;
  params_.dataSource = dataSource;
  params_.database = dbms_ == SQLDbms::SqlServer ? database : std::string();
  if (isChild_) {
    sequenceSelect_ = std::make_unique<SQLSelect>(this);
    sequenceUpdate_ = std::make_unique<SQLUpdate>(this);
    return;
  }
  if (!withoutChild_) {
    bool shared = false;
    if (IsRegistered()) {
      for (const auto& p : RegistryList()) {
        // Oracle shares a child per user and data source, SQL Server per database and data source.
        bool same = dbms_ == SQLDbms::Oracle ? (p.user == user && p.dataSource == dataSource)
                                             : (p.database == params_.database && p.dataSource == dataSource);
        if (same && p.child) {
          // The unconnected child from the constructor is no longer needed. Clearing ownsChild_
          // keeps this connection from deleting the borrowed one.
          if (ownsChild_) delete child_;
          child_ = p.child;
          ownsChild_ = false;
          shared = true;
          break;
        }
      }
    }
    if (!shared) {
      // The child was built before the DBMS and application name were final, so both are copied
      // before it logs on by the same route as its parent.
      child_->dbms_ = dbms_;
      child_->applicationName_ = applicationName_;
      child_->Connect(user, password, dataSource, database);
    }
  }
  // The registry stores a copy of params_, so child and owner must be filled in before the push.
  params_.child = child_;
  params_.owner = this;
  RegistryList().push_back(params_);
  registered_ = true;
}

// The order matters: this connection's entry leaves the registry first, so that the search for
// other users of the child and for a new current connection sees only the others.
void SQLConnection::Close() {
  if (connected_) {
    if (isChild_) {
      sequenceSelect_.reset();
      sequenceUpdate_.reset();
    } else if (registered_) {
      auto& reg = RegistryList();
      // The owner is compared too, since several connections may be registered with the same user
      // and data source.
      auto it = std::find_if(reg.begin(), reg.end(), [&](const SQLConnectionParams& p) {
        return p.user == params_.user && p.dataSource == params_.dataSource && p.owner == this;
      });
      if (it != reg.end()) reg.erase(it);
      registered_ = false;
      // Say A owns the child and B borrows it. When A closes, B's entry still names the child, so
      // B becomes the owner and A leaves it open. When B closes, no entry is left and B closes the
      // child.
      bool childInUse =
          std::any_of(reg.begin(), reg.end(), [&](const SQLConnectionParams& p) { return p.child == child_; });
      if (!childInUse && child_ && !ownsChild_) {
        // The last user of a shared child frees it.
        ownsChild_ = true;
      } else if (childInUse && ownsChild_) {
        // Another registered connection keeps using this child: hand it on.
        for (auto& p : reg)
          if (p.child == child_ && p.owner) {
            p.owner->ownsChild_ = true;
            break;
          }
        ownsChild_ = false;
      }
    }
  }
  // Prefers a connection with the same user and data source, then the first one registered; with
  // an empty registry there is no current connection.
  if (CurrentSlot() == this) {
    auto& reg = RegistryList();
    SQLConnection* next = nullptr;
    for (const auto& p : reg)
      if (p.user == params_.user && p.dataSource == params_.dataSource && p.owner != this) {
        next = p.owner;
        break;
      }
    if (next == nullptr && !reg.empty()) next = reg.front().owner;
    CurrentSlot() = next;
  }
  Disconnect();
  if (ownsChild_ && child_ && !isChild_) child_->Close();
}

void SQLConnection::Disconnect() {
  if (!connected_ || !backEnd_) return;
  // Cleared before the call, so a failing disconnect is not tried again, and the rollback that
  // building an SQLException can trigger skips this session.
  connected_ = false;
  try {
    backEnd_->Disconnect(autoCommit_);
  } catch (const SQLBackEndError& e) {
    throw SQLException(dbms_ == SQLDbms::Oracle ? kvseam::Message(226009) : std::string(e.what()), 0);
  }
}

// Returns false without a session. With autocommit on there is nothing to commit, and the result
// then depends on the DBMS: true for Oracle, false for SQL Server. Rollback follows the same
// rules.
bool SQLConnection::Commit() {
  if (!backEnd_ || !connected_) return false;
  if (autoCommit_) return dbms_ == SQLDbms::Oracle;
  try {
    backEnd_->Commit();
  } catch (const SQLBackEndError& e) {
    // Oracle's refused commit is an error too: the step's work would be lost.
    RaiseConnectionError(e.what(), e.NativeCode(), "Commit Error");
  }
  return true;
}

bool SQLConnection::Rollback() {
  if (!backEnd_ || !connected_) return false;
  if (autoCommit_) return dbms_ == SQLDbms::Oracle;
  try {
    backEnd_->Rollback();
  } catch (const SQLBackEndError& e) {
    RaiseConnectionError(e.what(), e.NativeCode(), "Rollback Error");
  }
  return true;
}

void SQLConnection::SetAutoCommit(bool on) {
  if (backEnd_) {
    try {
      backEnd_->SetAutoCommit(on);
    } catch (const SQLBackEndError& e) {
      throw SQLException(e.what(), e.NativeCode());
    }
  }
  // Reached only when the back end accepted the change, so after a failure the flag still holds
  // the previous mode.
  autoCommit_ = on;
}

std::string SQLConnection::DummyTable() const { return dbms_ == SQLDbms::Oracle ? "Dual" : "m_dummy"; }

bool SQLConnection::CommitClosesCursors() {
  if (dbms_ == SQLDbms::Oracle || !backEnd_) return false;
  return backEnd_->CommitClosesCursors();
}

// With autocommit on, Commit returns before it reaches the back end, so an explicit commit no
// longer closes cursors that are still being read.
void SQLConnection::AutoCommitIfCommitClosesCursors() {
  if (CommitClosesCursors()) SetAutoCommit(true);
}

void SQLConnection::ExecuteText(const std::string& text) {
  SQLStatement statement(this);
  statement.SetSqlText(text);
  statement.Execute();
}

// Reserves count consecutive ids and returns the first. With Curval 100 and count 5, id becomes
// 100, the row is set to 105 and the caller owns 100 to 104. It must be called on a connected
// child, the only kind of connection that has the two statements. Reserved ids are not given back
// if the parent rolls back.
void SQLConnection::NextId(SQLId& id, const std::string& table, int32_t count) {
  if (!sequenceSelect_ || !sequenceUpdate_) throw SQLException("The id connection is not connected", 0);
  std::string name = Upper(table);
  // The table name comes from callers: it goes in as a literal with its quotes doubled.
  std::string where = "M_Sequence.TableName=" + SQLQuoted(name);
  int32_t current = 0;
  int32_t zero = 0;
  SQLSelect& s = *sequenceSelect_;
  s.Reset();
  s.BindInt("M_Sequence.Curval", &current, zero);
  s.AddTable("M_Sequence");
  s.Where().Append(where);
  // The lock is held from this read until the commit, so a second session cannot read the same
  // value in between and hand out the same ids.
  s.SetUpdateLock();
  s.Execute();
  bool found = s.Fetch();
  // The select object outlives this call but its bound variable is local, so it is reset as soon
  // as the row has been read.
  s.Reset();
  if (!found) {
    // No row would hand out id 0 to every caller: duplicate ids.
    Rollback();
    throw SQLException("No row for table " + name + " in M_Sequence", 0);
  }
  SQLUpdate& u = *sequenceUpdate_;
  u.Reset();
  u.SetIntText("M_Sequence.CurVal", current + count);
  u.AddTable("M_Sequence");
  u.Where().Append(where);
  u.Execute();
  // Makes the reservation permanent and releases the row. The id is assigned afterwards, so a
  // failed commit hands out nothing.
  Commit();
  id.Assign(current);
}

// Returns an empty string when the table has no column at that position; the catalogs count from
// 1. Oracle stores unquoted names in upper case, hence the converted name there, while SQL Server
// gets the table name as passed.
std::string SQLConnection::ColumnNameByPosition(const std::string& table, int32_t position) {
  // One char more than the bound length and zero-filled, so a name of the full 40 characters is
  // still terminated.
  char buffer[41] = {};
  SQLSelect s(this);
  int32_t pos = position;
  std::string name = Upper(table);
  if (dbms_ == SQLDbms::Oracle) {
    s.BindString("COLUMN_NAME", buffer, 40);
    s.AddTable("USER_TAB_COLUMNS");
    s.Where().Append("TABLE_NAME=").AppendQuoted(name).Append(" AND COLUMN_ID=").BindInt(&pos);
  } else {
    if (vendorVerified_ != 1) return std::string();
    s.BindString("column_name", buffer, 40);
    s.AddTable("INFORMATION_SCHEMA.COLUMNS");
    s.Where().Append("table_name = ").AppendQuoted(table).Append(" AND ordinal_position = ").BindInt(&pos);
  }
  s.Execute();
  if (!s.Fetch()) return std::string();
  return buffer;
}

namespace {
// Names in DDL are joined into the statement text and cannot be bound, so they must pass this
// check before the text is built.
void RequireIdentifier(const std::string& name, const char* what) {
  if (!SQLIsIdentifier(name)) throw SQLException(std::string("Invalid ") + what + ": " + name, 0);
}
}  // namespace

// The arguments are all checked before the drop, so an invalid one does not cost an existing user
// its schema. Oracle commits DDL by itself: a failure in a later step does not bring back what an
// earlier one dropped.
void SQLConnection::CreateOracleUser(const std::string& user, const std::string& password,
                                     const std::string& tablespace, const std::string& temporaryTablespace,
                                     bool dropFirst) {
  RequireIdentifier(user, "user name");
  RequireIdentifier(tablespace, "tablespace");
  RequireIdentifier(temporaryTablespace, "tablespace");
  // DDL takes no bound values: the password goes in as a quoted identifier,
  // and its statement's error never carries the text.
  if (password.empty() || password.find('"') != std::string::npos || password.find('\0') != std::string::npos)
    throw SQLException("Invalid password for the new user", 0);
  if (dropFirst) {
    // A failed drop is ignored because the user may not exist yet. If it does and could not be
    // dropped, the create below reports it.
    try {
      ExecuteText("drop user " + user + " cascade");
    } catch (const SQLException&) {
    }
  }
  SQLStatement create(this);
  create.SetSecretText();
  create.SetSqlText("create user " + user + " identified by \"" + password + "\" default tablespace " + tablespace +
                    " temporary tablespace " + temporaryTablespace);
  create.Execute();
  ExecuteText("grant connect, resource, CREATE ANY VIEW to " + user);
}

// The registry value comes back as a procedure's result set, so it is inserted into a temporary
// table that an ordinary select can read. A root of C:\MSSQL gives C:\MSSQL\data\, with the
// closing backslash callers can append a file name to.
std::string SQLConnection::SqlServerDataDirectory() {
  ExecuteText("create table #tmpsqldataroot (value varchar(100), path varchar(600))");
  ExecuteText(
      "insert into #tmpsqldataroot exec master..xp_instance_regread 'HKEY_LOCAL_MACHINE', "
      "'SOFTWARE\\Microsoft\\MSSQLServer\\Setup', 'SQLdataroot'");
  char path[261] = {};
  SQLSelect s(this);
  s.BindString("path", path, 261);
  s.AddTable("#tmpsqldataroot");
  s.Execute();
  bool found = s.Fetch();
  s.Reset();
  // Dropped before the result is judged, so that a later call in the same session can create the
  // table again.
  ExecuteText("drop table #tmpsqldataroot");
  if (!found) throw SQLException("Unable to retrieve MS SQLServer data directory", 0);
  return std::string(path) + "\\data\\";
}

// SQL Server refuses to create or drop a database inside a transaction, and autocommit is not
// switched on here, so the caller has to do that first. For the name shop and filegroup IDX the
// files are shop.mdf, shop_IDX.ndf and shop.ldf.
void SQLConnection::CreateSqlServerDatabase(const std::string& name, bool dropFirst,
                                            const std::vector<std::string>& filegroups) {
  RequireIdentifier(name, "database name");
  for (const auto& g : filegroups) RequireIdentifier(g, "filegroup");
  if (dropFirst) {
    try {
      ExecuteText("drop database " + name);
    } catch (const SQLException&) {
    }
  }
  std::string dir = SqlServerDataDirectory();
  std::string dirQuoted = dir;
  // The path is placed between single quotes in the statement, so a quote inside it would end the
  // literal early.
  if (dir.find('\'') != std::string::npos) throw SQLException("Invalid SQL Server data directory", 0);
  std::string text =
      "create database [" + name + "] on primary (name = scheduler, filename = '" + dirQuoted + name + ".mdf')";
  for (const auto& g : filegroups)
    text += ", filegroup " + g + "(name = " + g + ",filename = '" + dirQuoted + name + "_" + g + ".ndf')";
  text += "log on ( name = vudurorir_log, filename = '" + dirQuoted + name + ".ldf')";
  ExecuteText(text);
}

// Splits at the first dot. Without a dot the column is empty and matches no row, so the answer is
// false.
bool SQLConnection::ColumnExists(const std::string& tableDotColumn) {
  size_t dot = tableDotColumn.find('.');
  char table[129] = {}, column[129] = {};
  std::string t = tableDotColumn.substr(0, dot);
  std::string c = dot == std::string::npos ? std::string() : tableDotColumn.substr(dot + 1);
  // A longer name is refused rather than cut, since a shortened one could match a different
  // column.
  if (t.size() > 128 || c.size() > 128) return false;
  // copy() adds no terminator; the zero-filled extra byte in each buffer provides it.
  t.copy(table, 128);
  c.copy(column, 128);
  int32_t count = 0, zero = 0;
  SQLSelect s(this);
  s.BindInt("COUNT(*)", &count, zero);
  if (dbms_ == SQLDbms::SqlServer) {
    s.AddTable("syscolumns");
    s.Where()
        .Append("name=upper(")
        .BindString(column, 128)
        .Append(") AND id=object_id(upper(")
        .BindString(table, 128)
        .Append("))");
  } else {
    s.AddTable("user_tab_columns");
    s.Where()
        .Append("table_name=upper(")
        .BindString(table, 128)
        .Append(") AND column_name=upper(")
        .BindString(column, 128)
        .Append(")");
  }
  s.Execute();
  // COUNT(*) yields a row even when nothing matches, so count alone carries the answer.
  s.Fetch();
  return count != 0;
}

// A null connection means the current one. The time is selected from a one-row table, so on SQL
// Server m_dummy has to exist and hold a row.
SQLTime SQLServerTime(SQLConnection* connection) {
  SQLConnection* c = connection ? connection : SQLConnection::Current();
  if (c == nullptr) throw SQLException("No connection for the server time", 0);
  SQLTime t = 0;
  SQLSelect s(c);
  s.BindTime(c->Dbms() == SQLDbms::Oracle ? "SYSDATE" : "{fn NOW()}", &t);
  std::string dummy = c->DummyTable();
  if (!dummy.empty()) s.AddTable(dummy);
  // A failure or a missing row is an error: a time of 0 would turn dates into "no date".
  s.Execute();
  if (!s.Fetch()) throw SQLException("The server returned no time: table " + dummy + " has no row", 0);
  return t;
}
