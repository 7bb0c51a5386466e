/*
 * Loads a binary message file into memory and looks up message texts by id in one chosen language.
 * The constructor checks the header, maps the language table to column numbers and calls Build,
 * which walks the records and keeps that language's column. The maps hold views into the loaded
 * bytes, so those bytes must not change after construction. GetText falls back to English, built
 * at the first need, and the Format methods pass the text on to KvFormatChecked.
 */
#include "KVCOREMessageDictionary.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "KVCOREThrow.h"
#include "KVCORETypeStatus.h"

namespace {

const char* const kInvalid = "Invalid Multilizer binary dictionary: ";

// Pairs the three-letter code that callers use with the two-letter code stored in the file's
// language table.
struct LanguageCode {
  const char* code;
  const char* fileCode;
};
constexpr LanguageCode kLanguageCodes[] = {
    {"ENU", "en"}, {"FRA", "fr"}, {"NLD", "nl"}, {"DEU", "de"}, {"ESP", "es"},
    {"PTB", "pt"}, {"JPN", "ja"}, {"DAN", "da"}, {"CSY", "cs"}, {"CHS", "zh"},
};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Little-endian reads that never go past the end of the file.
class Reader {
 public:
  explicit Reader(const std::vector<char>& bytes) : bytes_(bytes) {}

  void Need(std::size_t at, std::size_t n) const {
    // Testing `at` first keeps the subtraction from wrapping, and comparing with the remainder
    // avoids an overflow in at + n.
    if (at > bytes_.size() || n > bytes_.size() - at) KvThrow(std::string(kInvalid) + "file is truncated.", true);
  }
  uint8_t U8(std::size_t at) const {
    Need(at, 1);
    return static_cast<uint8_t>(bytes_[at]);
  }
  uint16_t U16(std::size_t at) const {
    Need(at, 2);
    return static_cast<uint16_t>(U8(at) | (U8(at + 1) << 8));
  }
  uint32_t U32(std::size_t at) const {
    Need(at, 4);
    return static_cast<uint32_t>(U16(at)) | (static_cast<uint32_t>(U16(at + 2)) << 16);
  }
  // A length-prefixed string at `at`; moves `at` past it.
  std::string_view String(std::size_t& at) const {
    // The length is a 16-bit count of bytes: 03 00 41 42 43 yields "ABC" and moves `at` by 5.
    const uint16_t n = U16(at);
    Need(at + 2, n);
    std::string_view s(bytes_.data() + at + 2, n);
    at += 2u + n;
    return s;
  }

 private:
  // Only a reference, so the vector must outlive the reader and the views it hands out.
  const std::vector<char>& bytes_;
};

}  // namespace

const char* KvMessageFileLanguageCode(std::string_view code) {
  for (const LanguageCode& l : kLanguageCodes)
    if (code == l.code) return l.fileCode;
  return nullptr;
}

struct KvMessageDictionary::Impl {
  std::vector<char> bytes;
  std::string language;
  uint16_t languageCount = 0;
  uint32_t recordOffset = 0;
  uint16_t recordCount = 0;
  std::map<std::string, int> columns;
  std::map<int32_t, std::string_view> messages;
  std::map<int32_t, std::string_view> english;
  bool englishBuilt = false;

  int Column(const std::string& code) const {
    // There are two different failures: a code that is not in the table above, and a known
    // language that this file does not contain.
    const char* fileCode = KvMessageFileLanguageCode(code);
    if (fileCode == nullptr) KvThrow("Language not found: " + code, true);
    const auto it = columns.find(fileCode);
    if (it == columns.end()) KvThrow("Invalid language " + code, true);
    return it->second;
  }

  // Fills a local map and swaps it in at the end, so an exception leaves the caller's map as it
  // was.
  void Build(const std::string& code, std::map<int32_t, std::string_view>& map) {
    const int column = Column(code);
    std::map<int32_t, std::string_view> built;
    // Read every record first, so that a damaged file registers nothing.
    std::vector<std::pair<std::string_view, std::string_view>> records;
    records.reserve(recordCount);
    const Reader r(bytes);
    std::size_t at = recordOffset;
    for (unsigned record = 0; record < recordCount; ++record) {
      std::string_view context, text;
      // A record holds its context, one string that is skipped, and then one text per language.
      // With 3 languages that makes 5 strings, and column 1 is string 3. All must be read, because
      // only their lengths lead to the next record.
      for (int s = 0; s < languageCount + 2; ++s) {
        const std::string_view v = r.String(at);
        if (s == 0) context = v;
        if (s == column + 2) text = v;
      }
      records.emplace_back(context, text);
    }
    // Type status items are registered only while none exist. A later Build, for another language
    // or dictionary, just reads the ids.
    const bool registering = KvTypeStatusItems().empty();
    for (const auto& [context, text] : records) {
      if (context.starts_with("MSGID:")) {
        const int id = KvParseTypeStatusItem(context, registering);
        if (id != 0) built.emplace(id, text);  // the first record of an id counts
      } else if (registering && context.starts_with("section:") && context.find('/') != std::string_view::npos) {
        KvParseTypeStatusSection(context);
      }
    }
    // Linking waits until all records are parsed, so it does not depend on the order of sections
    // and items in the file.
    if (registering) KvLinkTypeStatusSections();
    map.swap(built);
  }
};

KvMessageDictionary::KvMessageDictionary(const std::string& path, const std::string& language)
    : impl_(std::make_unique<Impl>()) {
  std::ifstream in(path, std::ios::binary);
  if (!in) KvThrow("Message file not found ('" + path + "').", true);
  impl_->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) KvThrow("Message file not found ('" + path + "').", true);
  impl_->language = Upper(language);

  const Reader r(impl_->bytes);
  // Covers every fixed header field read below, including the memcmp, which does no range check of
  // its own.
  r.Need(0, 24);
  const char* b = impl_->bytes.data();
  if (std::memcmp(b, "MLD", 3) != 0) KvThrow(std::string(kInvalid) + "file type must be 'MLD'.", true);
  if (r.U8(3) != 3) KvThrow(std::string(kInvalid) + "version must be '3'.", true);
  if (r.U8(4) == 0) KvThrow(std::string(kInvalid) + "byte order must be 'little endian'.", true);
  if (r.U8(5) != 1) KvThrow(std::string(kInvalid) + "character set must be 'code page'.", true);
  if (r.U8(6) == 0) KvThrow(std::string(kInvalid) + "context sensitive strings must be enabled.", true);
  impl_->languageCount = r.U16(12);
  const uint32_t tableOffset = r.U32(14);
  impl_->recordCount = r.U16(18);
  impl_->recordOffset = r.U32(20);

  std::size_t at = tableOffset;
  for (int column = 0; column < impl_->languageCount; ++column) {
    const uint16_t size = r.U16(at);
    // An entry shorter than its own fields would never move on.
    if (size < 6) KvThrow(std::string(kInvalid) + "invalid language entry.", true);
    r.Need(at, size);
    // The code is the two bytes at offset 4, which the minimum size of 6 guarantees. The size
    // field covers the whole entry, so it also leads to the next one.
    impl_->columns.emplace(std::string(b + at + 4, 2), column);  // the first entry of a code counts
    at += size;
  }
  impl_->Build(impl_->language, impl_->messages);
}

KvMessageDictionary::~KvMessageDictionary() = default;

void KvMessageDictionary::SetLanguage(const std::string& code) {
  const std::string upper = Upper(code);
  if (upper == impl_->language) return;
  // Builds before the name is stored: if the language is missing, both the old texts and the old
  // name remain.
  impl_->Build(upper, impl_->messages);
  impl_->language = upper;
}

const std::string& KvMessageDictionary::GetLanguage() const { return impl_->language; }

std::string_view KvMessageDictionary::GetText(int id) {
  const auto it = impl_->messages.find(id);
  if (it == impl_->messages.end()) KvThrow("Invalid message id: " + std::to_string(id) + ".", true);
  if (!it->second.empty()) return it->second;
  if (!impl_->englishBuilt) {
    // Set before the attempt, so a file without usable English is not read again for every empty
    // text.
    impl_->englishBuilt = true;
    try {
      impl_->Build("ENU", impl_->english);
    } catch (...) {
      // A file without English keeps the empty text.
    }
  }
  const auto en = impl_->english.find(id);
  // The returned view points into the loaded file and is valid only as long as this dictionary
  // exists.
  return en == impl_->english.end() ? it->second : en->second;
}

std::string KvMessageDictionary::FormatV(int id, KvFormatArgs args) {
  std::string text = KvFormatChecked(GetText(id), args);
  // The limit counts bytes of the finished text, after the arguments are filled in.
  if (text.size() > kKvMaxMessageLength) text.resize(kKvMaxMessageLength);
  return text;
}

std::string KvMessageDictionary::FormatPair(int id, int subId, KvFormatArgs args) {
  // The text of `id` receives the number subId as its argument; `args` belong to the second text
  // alone.
  return Format(id, subId) + FormatV(subId, args);
}
