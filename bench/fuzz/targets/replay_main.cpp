// Runs a fuzz target over files and folders of inputs, without the fuzzer:
// the regression run of the test suite, in any build.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int RunFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The result is dropped: a target signals a failure by ending the process, which also stops the
  // remaining inputs.
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failed = 0, ran = 0;
  for (int i = 1; i < argc; ++i) {
    struct stat st {};
    if (::stat(argv[i], &st) != 0) {
      std::fprintf(stderr, "no input %s\n", argv[i]);
      return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
      failed |= RunFile(argv[i]);
      ++ran;
      continue;
    }
    DIR* d = ::opendir(argv[i]);
    while (dirent* e = d ? ::readdir(d) : nullptr) {
      // Leaves out "." and ".." along with hidden files.
      if (e->d_name[0] == '.') continue;
      failed |= RunFile(std::string(argv[i]) + "/" + e->d_name);
      ++ran;
    }
    if (d) ::closedir(d);
  }
  std::printf("%d inputs run\n", ran);
  // Exits with 1 if a file could not be opened or nothing ran, so an empty corpus folder given
  // alone does not pass as a success.
  return failed || ran == 0;
}
