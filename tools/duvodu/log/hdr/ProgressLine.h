#pragma once
// The console's one progress line (the log's console side, ConversionLog.cpp).
#include <string>

namespace duvodu {

// A step's progress line on the console. While it is open, any other console
// text (LogMessage's too) starts on a line of its own, and the line is shown
// again whole at its next update or at its close. Open prints `text`; Update
// makes `line` the whole line and prints `change` (backspaces and the new
// percentage) when nothing came in between; Close leaves the line for what
// follows on it (the step's summary).
void OpenProgressLine(const std::string& text);
void UpdateProgressLine(const std::string& line, const std::string& change);
void CloseProgressLine();

}  // namespace duvodu
