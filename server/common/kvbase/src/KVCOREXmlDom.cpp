/*
 * Loads, queries, edits and saves an XML document through pugixml, keeping its layout and
 * encoding. Loading reads the whole file, converts it to UTF-8 and returns the encoding found,
 * which the caller passes back when saving. Queries go through KvSelectNode, whose empty result
 * the edit functions treat as nothing to do. Saving serialises the tree, parses the result as a
 * check, and only then replaces the file through a temporary one. Error texts and file modes both
 * take account of passwords in the document.
 */
#include "KVCOREXmlDom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "KVCOREMessages.h"
#include "KVCOREScrambler.h"
#include "KVCOREText.h"
#include "KVCOREThrow.h"

namespace {

// Whitespace-only text nodes must be kept, because raw output adds no layout of its own; without
// them a saved file would lose its line breaks and indentation.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata;

// Only s is folded to lower case, so word must be given in lower case. A word that would run past
// the end of s does not match.
bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (KvAsciiLower(s[at + i]) != word[i]) return false;
  return true;
}

// The encoding the XML declaration names; UTF-8 when it names none.
KvXmlEncoding DeclaredEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) return KvXmlEncoding::Utf8;
  const std::size_t end = bytes.find("?>");
  // Without a closing "?>" the find gives npos, and the whole text is searched as the declaration.
  const std::string_view decl = bytes.substr(0, end);
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return KvXmlEncoding::Utf8;
  std::size_t q = decl.find_first_of("\"'", at);
  if (q == std::string_view::npos) return KvXmlEncoding::Utf8;
  // The name must be followed by the same quote that opened it, so a longer name that merely
  // begins with "latin1" is not taken for Latin-1.
  for (std::string_view name : {"iso-8859-1", "iso_8859-1", "latin1", "windows-1252"})
    if (StartsWithNoCase(decl, q + 1, name) && q + 1 + name.size() < decl.size() &&
        decl[q + 1 + name.size()] == decl[q])
      return KvXmlEncoding::Latin1;
  return KvXmlEncoding::Utf8;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so the two bytes of an e-acute
// count once.
std::size_t Utf8Characters(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Whether a password element opened before `pos` is still open there: a
// line inside it is the password itself.
bool InsidePasswordElement(std::string_view text, std::size_t pos) {
  std::size_t open = std::string_view::npos;
  // The last opening tag whose name lies wholly before pos wins; earlier ones do not matter.
  for (std::size_t at = 0; at + 9 <= pos; ++at)
    if (text[at] == '<' && StartsWithNoCase(text, at + 1, "password")) open = at;
  if (open == std::string_view::npos) return false;
  // The first closing tag after that opening decides: at or beyond pos the element is still open
  // there, before pos it has ended. With no closing tag it counts as open.
  for (std::size_t at = open; at + 11 <= text.size(); ++at)
    if (text[at] == '<' && text[at + 1] == '/' && StartsWithNoCase(text, at + 2, "password")) return at >= pos;
  return true;
}

// The source line of a parse error may be the one that holds the password,
// as an attribute (quoted or not) or as the text of a password element.
std::string RedactPasswords(std::string line) {
  // The scan goes on after each replacement, so several passwords on one line are all blanked.
  for (std::size_t at = 0; (at = line.find_first_of("pP", at)) != std::string::npos; ++at) {
    if (!StartsWithNoCase(line, at, "password")) continue;
    std::size_t p = at + 8;
    const bool element = at > 0 && line[at - 1] == '<';
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    if (p < line.size() && line[p] == '=') {
      ++p;
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
      if (p >= line.size()) continue;
      if (line[p] == '"' || line[p] == '\'') {
        const std::size_t close = line.find(line[p], p + 1);
        // Only the text between the quotes goes: password="abc" becomes password="***". If the
        // closing quote is missing, the rest of the line is replaced.
        line.replace(p + 1, close == std::string::npos ? std::string::npos : close - p - 1, "***");
      } else {
        const std::size_t close = line.find_first_of(" \t/>", p);
        line.replace(p, close == std::string::npos ? std::string::npos : close - p, "***");
      }
    } else if (element) {
      const std::size_t gt = line.find('>', at);
      // A tag that does not end on this line, or ends in "/>", has no text here to blank.
      if (gt == std::string::npos || (gt > 0 && line[gt - 1] == '/')) continue;
      const std::size_t lt = line.find('<', gt + 1);
      const std::size_t n = lt == std::string::npos ? line.size() - gt - 1 : lt - gt - 1;
      if (n > 0) line.replace(gt + 1, n, "***");
    }
  }
  return line;
}

// pugixml may hand over the output in several pieces, so each write appends.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// Walks the children in document order and descends into elements; comments and processing
// instructions add nothing.
void AppendText(const pugi::xml_node& node, std::string& out) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      out += child.value();
    else if (child.type() == pugi::node_element)
      AppendText(child, out);
  }
}

// The error number is passed in because clean-up calls made before the throw may change errno.
[[noreturn]] void SaveFailed(const std::string& what, const std::string& path, int error) {
  KvThrow(what + " '" + path + "': " + KvSystemErrorText(error), true);
}

}  // namespace

std::string KvLatin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Two bytes are enough for 0x80 to 0xFF: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
      // 0x29).
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string KvUtf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
    // A stray continuation byte, an invalid lead byte or a sequence cut off by the end of the text
    // gives one '?' and advances a single byte.
    if (extra == 0 || i + extra >= text.size()) {
      out += c < 0x80 ? static_cast<char>(c) : '?';
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte: for 0xC3 0xA9 it leaves 3, and (3 << 6) |
    // 0x29 is 0xE9.
    unsigned long cp = c & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    i += 1 + extra;
  }
  return out;
}

std::string KvXmlParseErrorText(const pugi::xml_parse_result& result, std::string_view utf8, bool latin1File) {
  const std::size_t offset =
      std::min<std::size_t>(static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)), utf8.size());
  std::size_t lineStart = 0;
  if (offset > 0) {
    // The search starts one before the offset, so an error located on a newline belongs to the
    // line that newline ends. Offset 0 is excluded because the subtraction would wrap.
    const std::size_t newline = utf8.rfind('\n', offset - 1);
    if (newline != std::string_view::npos) lineStart = newline + 1;
  }
  std::size_t lineEnd = utf8.find('\n', offset);
  if (lineEnd == std::string_view::npos) lineEnd = utf8.size();
  std::size_t line = 1;
  for (std::size_t i = 0; i < lineStart; ++i)
    if (utf8[i] == '\n') ++line;
  const std::string_view before = utf8.substr(0, offset);
  // A Latin-1 file has one byte per character, so counting characters of the converted text gives
  // back the byte position in the file.
  const std::size_t filePosition = latin1File ? Utf8Characters(before) : offset;
  std::string source(utf8.substr(lineStart, lineEnd - lineStart));
  if (!source.empty() && source.back() == '\r') source.pop_back();
  return "XML error: " + std::string(result.description()) + "\nLine: " + std::to_string(line) +
         "\nCharacter Position: " + std::to_string(Utf8Characters(utf8.substr(lineStart, offset - lineStart)) + 1) +
         "\nAbsolute File Position: " + std::to_string(filePosition) + "\nSource Text: " +
         (InsidePasswordElement(utf8, lineStart) ? std::string("***") : RedactPasswords(KvUtf8ToLatin1(source)));
}

KvXmlEncoding KvParseDocument(pugi::xml_document& doc, const std::string& bytes) {
  const KvXmlEncoding encoding = DeclaredEncoding(bytes);
  // Convert here rather than in the parser, so that the error offset is
  // an offset into text we hold.
  std::string utf8 = encoding == KvXmlEncoding::Latin1 ? KvLatin1ToUtf8(bytes) : bytes;
  // The mark is erased before parsing, so the parser's offsets and the text used for the error
  // message agree.
  if (encoding == KvXmlEncoding::Utf8 && std::string_view(utf8).starts_with("\xEF\xBB\xBF")) utf8.erase(0, 3);
  // The encoding is stated explicitly because the text is already UTF-8, even where its
  // declaration still names Latin-1.
  const pugi::xml_parse_result result = doc.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) KvThrow(KvXmlParseErrorText(result, utf8, encoding == KvXmlEncoding::Latin1), true);
  return encoding;
}

KvXmlEncoding KvLoadDocument(pugi::xml_document& doc, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) KvThrow("Cannot read configuration file '" + path + "': " + KvSystemErrorText(errno), true);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) KvThrow("Cannot read configuration file '" + path + "': " + KvSystemErrorText(EIO), true);
  return KvParseDocument(doc, bytes);
}

std::string KvDocumentText(const pugi::xml_document& doc, KvXmlEncoding encoding) {
  StringWriter writer;
  const pugi::xml_encoding e = encoding == KvXmlEncoding::Latin1 ? pugi::encoding_latin1 : pugi::encoding_utf8;
  // Raw output keeps the document's own text nodes as its only layout; a
  // line end follows each top-level node.
  for (const pugi::xml_node& node : doc.children()) {
    node.print(writer, "", pugi::format_raw, e);
    // pugixml does not keep whitespace outside the root element with these options, so this line
    // end separates the declaration, comments and root.
    writer.text += '\n';
  }
  return writer.text;
}

void KvSaveDocument(const pugi::xml_document& doc, const std::string& path, KvXmlEncoding encoding, mode_t newFileMode,
                    const std::string& what) {
  const std::string bytes = KvDocumentText(doc, encoding);
  {
    // The check comes before any file is touched, so output that does not parse throws and leaves
    // the existing file as it was.
    pugi::xml_document check;
    KvParseDocument(check, bytes);
  }
  mode_t mode = newFileMode;
  struct stat st {};
  // The mask drops the file type bits and keeps the permission bits.
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // A file that holds a password is readable by its owner only, whatever
  // it was before the password came into it.
  if (KvDocumentHoldsPassword(doc)) mode &= 0600;

  // The temporary file sits beside the target because rename works only within one file system.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) SaveFailed(what, path, errno);
  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    SaveFailed(what, path, error);
  };
  // mkstemp creates the file for its owner only; the final mode is set before any content is
  // written, and fchmod is not subject to the umask.
  if (::fchmod(fd, mode) != 0) fail(errno);
  for (std::size_t done = 0; done < bytes.size();) {
    // A write may take only part of the data, so the loop resumes at the first unwritten byte.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the target name on an
  // incomplete file.
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    SaveFailed(what, path, errno);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // Saved first, since unlink may overwrite errno.
    const int error = errno;
    ::unlink(temp.c_str());
    SaveFailed(what, path, error);
  }
}

namespace {

// The whole name must match, in any case: "Password" does, "passwordFile" does not.
bool IsPasswordName(std::string_view name) { return name.size() == 8 && StartsWithNoCase(name, 0, "password"); }

// The scrambled empty text (two characters at most) is no password.
bool IsPasswordValue(const std::string& value) {
  return !value.empty() && !(value.size() <= 2 && KvIsScrambledText(value));
}

}  // namespace

// Tests the attributes of the node itself, but element names only from its children down; called
// on a document, this covers the root element too.
bool KvDocumentHoldsPassword(const pugi::xml_node& node) {
  for (const pugi::xml_attribute& a : node.attributes())
    if (IsPasswordName(a.name()) && IsPasswordValue(a.value())) return true;
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (IsPasswordName(child.name()) && IsPasswordValue(KvNodeText(child))) return true;
    if (KvDocumentHoldsPassword(child)) return true;
  }
  return false;
}

// For <a>x<b>y</b>z</a> the result is "xyz". Other node types return their own value, and a null
// node gives an empty text.
std::string KvNodeText(const pugi::xml_node& node) {
  if (node.type() != pugi::node_element && node.type() != pugi::node_document) return node.value();
  std::string out;
  AppendText(node, out);
  return out;
}

std::string KvNodeText(const pugi::xpath_node& node) {
  if (node.attribute()) return node.attribute().value();
  return KvNodeText(node.node());
}

void KvSetNodeText(const pugi::xpath_node& node, const std::string& utf8) {
  if (node.attribute()) {
    // The handle is a copy, but it refers to the attribute in the document, so the change lands
    // there.
    pugi::xml_attribute(node.attribute()).set_value(utf8.c_str());
    return;
  }
  // For an element, every child goes, nested elements and comments included. An empty text then
  // leaves it with no children.
  pugi::xml_node n = node.node();
  if (n.type() != pugi::node_element) {
    n.set_value(utf8.c_str());
    return;
  }
  while (n.first_child()) n.remove_child(n.first_child());
  if (!utf8.empty()) n.append_child(pugi::node_pcdata).set_value(utf8.c_str());
}

pugi::xpath_node KvSelectNode(const pugi::xml_node& from, const std::string& xpath) {
  try {
    return from.select_node(xpath.c_str());
  } catch (const pugi::xpath_exception&) {
    // A malformed query thus looks the same to callers as one that matches nothing.
    return {};
  }
}

void KvAddElement(pugi::xml_document& doc, const std::string& xpath, const char* name, const std::string& text) {
  pugi::xml_node parent = KvSelectNode(doc, xpath).node();
  // Nothing is added when the query finds no node or selects an attribute, whose node() is null.
  if (!parent) return;
  parent.append_child(pugi::node_pcdata).set_value("\n");
  pugi::xml_node element = parent.append_child(name);
  if (!text.empty()) element.append_child(pugi::node_pcdata).set_value(text.c_str());
  parent.append_child(pugi::node_pcdata).set_value("\n");
}

void KvAppendComment(pugi::xml_node node, const std::string& text) {
  node.append_child(pugi::node_comment).set_value(text.c_str());
  node.append_child(pugi::node_pcdata).set_value("\n");
}

void KvAppendToComment(pugi::xml_document& doc, const std::string& xpath, const std::string& oldText,
                       const std::string& addedText) {
  const pugi::xml_node node = KvSelectNode(doc, xpath).node();
  if (!node) return;
  for (pugi::xml_node child : node.children()) {
    // The whole comment must equal oldText, spaces included. Once extended it no longer matches,
    // so repeating the call does not extend that comment again unless addedText is empty.
    if (child.type() == pugi::node_comment && oldText == child.value()) {
      child.set_value((oldText + addedText).c_str());
      return;
    }
  }
}
