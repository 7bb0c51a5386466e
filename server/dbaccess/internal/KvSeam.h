#pragma once
// The services of the core library that the SQL layer uses, in the forms it
// needs: message texts, configuration values, the log, the command-line
// options and date formatting.
#include <string>
#include <vector>
#include <ctime>

namespace kvseam {

// The text of a message of the SQL layer's dictionary (ids 2260xx).
std::string Message(int id);
// printf-style message with string arguments substituted for each %s in order.
std::string MessageWith(int id, const std::vector<std::string>& args);

// A configuration value ("admindatabase/@server"); `fallback` when absent.
std::string ConfigValue(const std::string& path, const std::string& fallback);

// Writes a line to the log sink.
void LogError(const std::string& text);
// Writes a line to the console (messages around the logon).
void Console(const std::string& text);

// Options "/name:value" of a command line, names matched without regard to case.
std::string Option(int argc, const char* const* argv, const std::string& name);

// strftime of the fields of a time value split with UTC rules.
std::string FormatTime(std::time_t t, const char* format);
// Parses text with a strftime format into a time value (fields read as UTC);
// false when it does not match.
bool ParseTime(const std::string& text, const char* format, std::time_t& out);

// Raises the core library's date exception.
[[noreturn]] void ThrowDateError(const std::string& text);

}  // namespace kvseam
