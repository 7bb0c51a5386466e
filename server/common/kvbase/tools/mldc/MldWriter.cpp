#include "MldWriter.h"

#include <cstdint>
#include <stdexcept>

namespace {

void U8(std::string& out, unsigned v) { out += static_cast<char>(v & 0xFF); }
void U16(std::string& out, std::size_t v, const char* what) {
  if (v > 0xFFFF) throw std::runtime_error(std::string("too many bytes or entries for a 16-bit field: ") + what);
  U8(out, static_cast<unsigned>(v));
  U8(out, static_cast<unsigned>(v >> 8));
}
void U32(std::string& out, std::size_t v) {
  U16(out, v & 0xFFFF, "offset");
  U16(out, (v >> 16) & 0xFFFF, "offset");
}
void String(std::string& out, const std::string& s) {
  U16(out, s.size(), "text");
  out += s;
}

std::string Unescape(const std::string& field, const std::string& where) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    if (++i >= field.size()) throw std::runtime_error(where + "a backslash ends the line");
    switch (field[i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        throw std::runtime_error(where + "unknown escape \\" + std::string(1, field[i]));
    }
  }
  return out;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

std::string MldBytes(const MldDictionary& d) {
  std::string out = "MLD";
  U8(out, 3);  // version
  U8(out, 1);  // little endian
  U8(out, 1);  // code page
  U8(out, 1);  // context-sensitive strings
  out.append(5, '\0');
  U16(out, d.languages.size(), "language count");
  U32(out, 24);
  U16(out, d.records.size(), "record count");
  U32(out, 24 + 6 * d.languages.size());
  for (const std::string& code : d.languages) {
    if (code.size() != 2) throw std::runtime_error("a language code has two letters: " + code);
    U16(out, 6, "entry");
    U16(out, 0, "entry");
    out += code;
  }
  for (const MldRecord& r : d.records) {
    String(out, r.context);
    String(out, "");
    for (std::size_t c = 0; c < d.languages.size(); ++c) String(out, c < r.texts.size() ? r.texts[c] : "");
  }
  return out;
}

MldDictionary MldParseCatalogue(const std::string& text, const std::string& name) {
  MldDictionary d;
  bool haveLanguages = false;
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = name + ":" + std::to_string(lineNumber) + ": ";
    std::vector<std::string> fields = Split(line);
    if (!haveLanguages) {
      if (fields[0] != "languages" || fields.size() < 2)
        throw std::runtime_error(where + "the first line must be 'languages' and the two-letter codes");
      d.languages.assign(fields.begin() + 1, fields.end());
      for (const std::string& code : d.languages)
        if (code.size() != 2) throw std::runtime_error(where + "a language code has two letters: " + code);
      haveLanguages = true;
      continue;
    }
    if (fields.size() - 1 > d.languages.size()) throw std::runtime_error(where + "more texts than languages");
    MldRecord r;
    const std::string& key = fields[0];
    const bool numeric = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
    // A bare number is a plain message of that id.
    r.context = numeric ? "MSGID:" + key + "/type:message/number:" + key : key;
    if (r.context.empty()) throw std::runtime_error(where + "no message id or context");
    for (std::size_t i = 1; i < fields.size(); ++i) r.texts.push_back(Unescape(fields[i], where));
    d.records.push_back(std::move(r));
  }
  if (!haveLanguages) throw std::runtime_error(name + ": no 'languages' line");
  return d;
}
