// The mark on the target: the server's application lock, owned by the run's
// session (not its transaction), asked for without waiting. SQL Server's
// request is a batch: it runs with NOCOUNT (the row counts of its statements
// would stand before the status) on a forward-only cursor (a server cursor
// takes no batch); the holder is looked for on this database only, as
// application locks are a database's.
#include <cstdint>
#include <string>

#include "KVCOREException.h"
#include "RunStartup.h"
#include "SQLConnection.h"
#include "SQLException.h"
#include "SQLSelect.h"

namespace duvodu {

namespace {

// One statement sent as written: the lock request is no select the
// statement builder composes.
class TextSelect : public SQLSelect {
 public:
  explicit TextSelect(std::string text) : text_(std::move(text)) { SetStreaming(); }
  std::string ComposeText(bool* locks) const override {
    if (locks) *locks = false;
    return text_;
  }

 private:
  std::string text_;
};

constexpr const char* kResource = "duvodu";
// The user lock id on Oracle (DBMS_LOCK's user range).
constexpr const char* kOracleLockId = "19340";

bool RequestLock(bool oracle) {
  // SQL Server: 0 or 1 granted, below 0 not. Oracle: 0 granted, 4 already held by this session.
  const std::string text =
      oracle
          ? std::string("SELECT DBMS_LOCK.REQUEST(") + kOracleLockId + ", 6, 0) FROM Dual"
          : std::string("SET NOCOUNT ON; DECLARE @result int; EXEC @result = sp_getapplock @Resource = '") + kResource +
                "', @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; SET NOCOUNT OFF; "
                "SELECT @result";
  int32_t result = -1;
  TextSelect request(text);
  request.BindLong("result", &result, -1);
  request.Execute();
  if (!request.Fetch()) return false;
  return oracle ? (result == 0 || result == 4) : result >= 0;
}

// The holder's host, process and session start, from the server's views.
std::string HolderText(bool oracle) {
  const std::string text =
      oracle ? std::string(
                   "SELECT s.machine, s.process, TO_CHAR(s.logon_time, 'YYYY-MM-DD HH24:MI:SS') FROM v$lock l, "
                   "v$session s WHERE l.sid = s.sid AND l.type = 'UL' AND l.lmode = 6 AND l.id1 = ") +
                   kOracleLockId
             : std::string(
                   "SELECT s.host_name, s.host_process_id, s.login_time FROM sys.dm_tran_locks l, "
                   "sys.dm_exec_sessions s WHERE l.request_session_id = s.session_id AND l.resource_type = "
                   "'APPLICATION' AND l.request_mode = 'X' AND l.resource_database_id = DB_ID() AND "
                   "l.resource_description LIKE '%") +
                   kResource + "%'";
  char host[129] = {}, process[33] = {}, started[33] = {};
  TextSelect holder(text);
  holder.BindString("host", host, sizeof host);
  holder.BindString("process", process, sizeof process);
  holder.BindString("started", started, sizeof started);
  holder.Execute();
  if (!holder.Fetch() || !host[0]) return "another run";
  return std::string("host ") + host + ", process " + process + ", started " + started;
}

// True when the server refused the lock request because the user may not
// execute DBMS_LOCK: SQL cannot see the package (ORA-00904), PL/SQL says it
// is not declared (ORA-06550 with PLS-00201).
bool LacksDbmsLockGrant(const SQLException& e) {
  const std::string text = e.what();
  return (e.NativeCode() == 904 || e.NativeCode() == 6550) && text.find("DBMS_LOCK") != std::string::npos;
}

}  // namespace

Status MarkTarget() {
  const bool oracle = SQLConnection::Current()->Dbms() == SQLDbms::Oracle;
  try {
    if (RequestLock(oracle)) return Status::Ok();
  } catch (const SQLException& e) {
    if (!oracle || !LacksDbmsLockGrant(e)) throw;
    return Status::Failed(
        "The target's user may not execute DBMS_LOCK, which marks the target for one run at a time (" +
        std::string(e.what()) + "). Give the grant as SYS: GRANT EXECUTE ON SYS.DBMS_LOCK TO " +
        SQLConnection::Current()->Params().user + ". This run ends without changing anything.\n");
  }
  // The views need a right (VIEW SERVER STATE, SELECT_CATALOG_ROLE) the
  // lock does not: without it the holder stays unnamed, the refusal stands.
  std::string holder = "another run";
  try {
    holder = HolderText(oracle);
  } catch (const KvException&) {
  }
  return Status::Failed("Another duvodu run is using the target database (" + holder +
                        "). This run ends without changing anything.\n");
}

}  // namespace duvodu
