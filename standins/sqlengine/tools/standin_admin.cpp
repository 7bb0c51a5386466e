// Sets up a stand-in server's data directory: databases and logins.
//   kvstandin-admin create-database DATA_DIRECTORY NAME
//   kvstandin-admin add-login DATA_DIRECTORY USER     (the password is read from standard input)
//   kvstandin-admin --help
#include <cstdio>
#include <iostream>
#include <string>

#include "sqlengine/Admin.h"
#include "sqlengine/Session.h"

namespace {

const char kUsage[] =
    "usage: kvstandin-admin create-database DATA_DIRECTORY NAME\n"
    "       kvstandin-admin add-login DATA_DIRECTORY USER   (password on standard input)\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (argc == 2 && (command == "--help" || command == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    if (command == "create-database" && argc == 4) {
      sqlengine::CreateDatabase(argv[2], argv[3]);
      return 0;
    }
    if (command == "add-login" && argc == 4) {
      std::string password;
      if (!std::getline(std::cin, password) || password.empty()) {
        std::fprintf(stderr, "kvstandin-admin: no password on standard input\n");
        return 1;
      }
      sqlengine::AddLogin(argv[2], argv[3], password);
      return 0;
    }
  } catch (const sqlengine::EngineError& e) {
    std::fprintf(stderr, "kvstandin-admin: %s\n", e.what());
    return 1;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
