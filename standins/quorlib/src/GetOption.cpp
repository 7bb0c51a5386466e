// GetOption: a value of the installation's "Vudurorir.cfg", the file in this
// library's own folder. The library links nothing of the core, so it reads
// the few shapes its callers ask for itself: "name" (the text of the element
// /configuration/name) and "name/@attr" (an attribute of that element).
#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string Unescape(const std::string& text) {
  static const struct {
    const char* entity;
    char c;
  } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& e : kEntities) {
        const size_t n = std::strlen(e.entity);
        if (text.compare(i, n, e.entity) == 0) {
          out += e.c;
          i += n;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// The start tag "<name" followed by a blank, '/' or '>' inside the root element.
size_t FindElement(const std::string& xml, const std::string& name) {
  size_t pos = xml.find("<configuration");
  if (pos == std::string::npos) return pos;
  for (pos = xml.find('<' + name, pos); pos != std::string::npos; pos = xml.find('<' + name, pos + 1)) {
    const char next = pos + 1 + name.size() < xml.size() ? xml[pos + 1 + name.size()] : '\0';
    if (next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' || next == '\r') return pos;
  }
  return pos;
}

bool Lookup(const std::string& xml, const std::string& key, std::string& value) {
  const auto at = key.find("/@");
  const std::string element = at == std::string::npos ? key : key.substr(0, at);
  if (element.empty() || element.find_first_of("/<>& \"") != std::string::npos) return false;
  const size_t start = FindElement(xml, element);
  if (start == std::string::npos) return false;
  const size_t tagEnd = xml.find('>', start);
  if (tagEnd == std::string::npos) return false;
  if (at != std::string::npos) {
    const std::string tag = xml.substr(start, tagEnd - start);
    const std::string attr = ' ' + key.substr(at + 2) + '=';
    for (size_t p = tag.find(attr); p != std::string::npos; p = tag.find(attr, p + 1)) {
      const size_t q = p + attr.size();
      if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) continue;
      const size_t close = tag.find(tag[q], q + 1);
      if (close == std::string::npos) return false;
      value = Unescape(tag.substr(q + 1, close - q - 1));
      return true;
    }
    return false;
  }
  if (xml[tagEnd - 1] == '/') {
    value.clear();
    return true;
  }
  const size_t close = xml.find("</" + element, tagEnd);
  if (close == std::string::npos) return false;
  value = Unescape(xml.substr(tagEnd + 1, close - tagEnd - 1));
  return true;
}

void Copy(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

// Returns 1 and the value when the key is set; 0 and an empty value when the
// file or the key is missing or the arguments are unusable. The second buffer
// gets the path of the file read.
extern "C" __attribute__((visibility("default"))) int GetOption(const char* key, char* value, int valueSize,
                                                                char* second, int secondSize) {
  Copy("", value, valueSize);
  Copy("", second, secondSize);
  if (key == nullptr) return 0;
  const std::string path = OwnFolder() + "Vudurorir.cfg";
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::ostringstream text;
  text << in.rdbuf();
  std::string found;
  if (!Lookup(text.str(), key, found)) return 0;
  Copy(found, value, valueSize);
  Copy(path, second, secondSize);
  return 1;
}
