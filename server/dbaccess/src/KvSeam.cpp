#include "KvSeam.h"

#include "KVCORECommandLine.h"
#include "KVCOREConfiguration.h"
#include "KVCOREDate.h"
#include "KVCOREException.h"
#include "KVCORELogSink.h"
#include "KVCOREMessages.h"
#include "SQLSeamHooks.h"

namespace kvseam {
namespace {
SQLSeamHooks& Hooks() {
  static SQLSeamHooks hooks;
  return hooks;
}

std::string ConfigurationValue(const std::string& path, const std::string& fallback) {
  KvConfiguration& c = KvConfiguration::Instance();
  if (path == "admindatabase/@password") {
    try {
      std::string v = c.GetAdminPassword();
      return v.empty() ? fallback : v;
    } catch (const KvException&) {
      // No usable stored password: the logon then asks for /PSW.
      return fallback;
    }
  }
  if (path == "admindatabase/@servertype") {
    std::string v = c.GetAdminServerType();
    return v.empty() ? fallback : v;
  }
  return c.Get(path, fallback);
}
// A message the dictionary cannot give is shown by its id; the first one
// also says why (a program copied away from its Languages folder).
std::string MessageUnavailable(int id, const KvException& e) {
  static bool explained = false;
  std::string text = "Message " + std::to_string(id);
  if (!explained) {
    explained = true;
    text += std::string(" [") + e.what() + "]";
  }
  return text;
}
}  // namespace

std::string Message(int id) {
  try {
    std::string out;
    KvGetMessageText(out, id);
    return out;
  } catch (const KvException& e) {
    return MessageUnavailable(id, e);
  }
}

std::string MessageWith(int id, const std::vector<std::string>& args) {
  try {
    std::string out;
    switch (args.size()) {
      case 0:
        KvGetMessage(out, id);
        break;
      case 1:
        KvGetMessage(out, id, args[0]);
        break;
      case 2:
        KvGetMessage(out, id, args[0], args[1]);
        break;
      default:
        KvGetMessage(out, id, args[0], args[1], args[2]);
        break;
    }
    return out;
  } catch (const KvException& e) {
    return MessageUnavailable(id, e);
  }
}

std::string ConfigValue(const std::string& path, const std::string& fallback) {
  if (Hooks().config) {
    std::string v;
    return Hooks().config(path, v) ? v : fallback;
  }
  return ConfigurationValue(path, fallback);
}

void LogError(const std::string& text) { KvLogLine(text); }

void Console(const std::string& text) {
  if (Hooks().console) {
    Hooks().console(text);
    return;
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

std::string Option(int argc, const char* const* argv, const std::string& name) {
  KvCommandLine line(argc, argv, '/', ':', false);
  return line.GetString(name, "");
}

std::string FormatTime(std::time_t t, const char* format) {
  return KvDateTime(static_cast<KvSeconds>(t)).AsString(format);
}

bool ParseTime(const std::string& text, const char* format, std::time_t& out) {
  try {
    KvDateTime d;
    d.Parse(text.c_str(), format);
    out = d.Value();
    return true;
  } catch (const KvException&) {
    return false;
  }
}

void ThrowDateError(const std::string& text) { throw KvDateException(text); }

}  // namespace kvseam

void SQLSetSeamHooks(SQLSeamHooks hooks) { kvseam::Hooks() = std::move(hooks); }
