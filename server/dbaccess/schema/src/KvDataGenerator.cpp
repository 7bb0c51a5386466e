#include "KvDataGenerator.h"

#include <dlfcn.h>

#include <exception>

#include "KVCOREException.h"

namespace {

// The loaded library, freed when the scope ends.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::string& file) : handle_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedLibrary() {
    if (handle_) dlclose(handle_);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  bool Loaded() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const { return dlsym(handle_, name); }

 private:
  void* handle_;
};

constexpr const char* kUnhandled = "Unhandled exception in Metric data generator.";

}  // namespace

std::string RunDataGenerator(const std::string& library, const std::string& first, const std::string& second) {
  LoadedLibrary loaded(library);
  if (!loaded.Loaded()) throw KvException("Error loading Library \"" + library + "\"", false);
  auto* run = reinterpret_cast<KvDataGeneratorRun*>(loaded.Symbol("Run"));
  if (!run) throw KvException("Error loading run function from dll.", false);
  try {
    run(first.c_str(), second.c_str());
    return "";
  } catch (const std::exception& e) {
    return std::string(e.what()) + "\n" + kUnhandled;
  } catch (...) {
    return kUnhandled;
  }
}
