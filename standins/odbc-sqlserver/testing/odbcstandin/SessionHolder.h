#pragma once
// A child process that holds something on a stand-in database (a row's
// update lock, the application lock) until the guard ends, as another
// session of the server would. The guard closes the pipe the child waits on,
// then kills and reaps it, so that a failed assertion never leaves it held.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include "odbcstandin/TestDataSources.h"
#include "sqlengine/Session.h"

namespace odbcstandin {

class SessionHolder {
 public:
  // Runs in the child on a session to the database; what it returns (a
  // statement whose lock must stay, say) lives until the child ends.
  using Take = std::function<std::shared_ptr<void>(sqlengine::Session&)>;

  SessionHolder(const std::string& database, const Take& take) {
    if (pipe(ready_) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // nor the test's own death
    close(release_[1]);
    const auto& ds = TestDataSources::Get();
    auto s =
        sqlengine::Session::Open(sqlengine::SqlServerDialect(),
                                 {ds.dataDirectory, database, TestDataSources::kUser, TestDataSources::kPassword, ""});
    const std::shared_ptr<void> held = take(*s);
    if (write(ready_[1], "x", 1) != 1) _exit(2);
    char c;
    while (read(release_[0], &c, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  ~SessionHolder() {
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]})
      if (fd >= 0) close(fd);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  SessionHolder(const SessionHolder&) = delete;
  SessionHolder& operator=(const SessionHolder&) = delete;

  // True once the child holds what it took.
  bool Holding() {
    char c = 0;
    return pid_ > 0 && read(ready_[0], &c, 1) == 1;
  }
  pid_t Pid() const { return pid_; }

 private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
};

}  // namespace odbcstandin
