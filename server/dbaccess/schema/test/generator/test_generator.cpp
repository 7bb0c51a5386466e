// A data generator for the tests: writes its two texts to the file named by
// the first, or raises when the second says so.
#include <fstream>
#include <stdexcept>
#include <string>

extern "C" __attribute__((visibility("default"))) void Run(const char* first, const char* second) {
  if (std::string(second) == "fail") throw std::runtime_error("no metric rows");
  std::ofstream(first) << first << "|" << second;
}
