#include <cstdio>
#include <iostream>

#include "KVCORECommandLine.h"
#include "KVCOREMessages.h"
#include "KvDbUtilities.h"

std::string CommandLineDatabase(const KvCommandLine& commandLine) {
  const std::string database = commandLine.GetString("DB", "");
  return database.empty() ? commandLine.GetString("USER", "") : database;
}

KvDateTime TimeMinusDuration(KvDateTime time, KvDuration duration) { return time - duration; }

namespace {

constexpr KvSeconds kMinute = 60;
constexpr KvSeconds kDay = 86400;

KvDateTime CutToMinute(KvDateTime t) { return KvDateTime(t.Value() - t.Value() % kMinute); }

// Throws KvDateException when the text is not a time.
KvDateTime ParseOrThrow(const std::string& text, KvDateTime now) {
  if (text.empty()) return KvDateTime(0);
  if (text[0] == '+') {
    int days = 0, hours = 0, minutes = 0;
    const int count = std::sscanf(text.c_str(), "+%d,%d:%d", &days, &hours, &minutes);
    if (count == 1) return CutToMinute(now) + KvDuration(days * kDay);
    if (count == 3)
      return KvDateTime(now.Value() - now.Value() % kDay) + KvDuration(days * kDay + hours * 3600 + minutes * kMinute);
    return CutToMinute(now);
  }
  KvDateTime parsed;
  parsed.Parse(text.c_str(), "%d/%m/%Y %H:%M");
  return parsed;
}

}  // namespace

KvDateTime ParseScheduleTime(const std::string& text, KvDateTime now) {
  try {
    return ParseOrThrow(text, now);
  } catch (const KvDateException&) {
    return KvDateTime(0);
  }
}

KvDateTime ParseScheduleTimeStrict(const std::string& text, KvDateTime now) {
  try {
    return ParseOrThrow(text, now);
  } catch (const KvDateException& e) {
    const std::string what = e.what();
    if (what == KvDateTime(KvDateTime::Min).AsString() || what == KvDateTime(KvDateTime::Max).AsString())
      return e.Value();
    std::string message;
    KvGetMessage(message, 100124, text);
    throw KvException(message, false);
  }
}

void PrintBanner(std::ostream& out, const std::string& name, const std::string& configurationFile) {
  const std::string title = " Quillon Vudurorir/" + name + " " + GetProgramVersion() + " ";
  const std::string line(title.size(), '-');
  out << line << '\n' << title << '\n' << line << "\n\nConfiguration file:\n" << configurationFile << "\n\n";
}

void PrintBanner(const std::string& name) {
  PrintBanner(std::cout, name, KvConfiguration::Instance().GetFileName());
  std::cout.flush();
}
