#pragma once

// The DOM routines of the configuration file, over pugixml. Internal: no
// public header shows pugixml. Documents hold UTF-8; the program's texts are
// Latin-1 and are converted where they meet.

#include <sys/types.h>

#include <string>
#include <string_view>

#include <pugixml.hpp>

enum class KvXmlEncoding { Latin1, Utf8 };

std::string KvLatin1ToUtf8(std::string_view text);
// A character beyond Latin-1 becomes '?'.
std::string KvUtf8ToLatin1(std::string_view text);

// Loads the file into `doc`; returns the file's encoding. A file that does
// not parse throws KvException (logged) with KvXmlParseErrorText.
KvXmlEncoding KvLoadDocument(pugi::xml_document& doc, const std::string& path);
// Parses bytes held in memory (tests, and the check after a save).
KvXmlEncoding KvParseDocument(pugi::xml_document& doc, const std::string& bytes);

// "XML error: ...\nLine: ...\nCharacter Position: ...\nAbsolute File
// Position: ...\nSource Text: ..." with any password value blanked out.
std::string KvXmlParseErrorText(const pugi::xml_parse_result& result, std::string_view utf8, bool latin1File);

// The serialised document in the given encoding.
std::string KvDocumentText(const pugi::xml_document& doc, KvXmlEncoding encoding);
// Writes the document atomically (temporary file, sync, rename) after
// checking that what is written parses back. An existing file keeps its
// mode, a new one gets `newFileMode`; either way a document that holds a
// password is written readable by its owner only. A failure throws KvException (logged)
// "<what> '<path>': <system text>".
void KvSaveDocument(const pugi::xml_document& doc, const std::string& path, KvXmlEncoding encoding, mode_t newFileMode,
                    const std::string& what);

// All character data below the node (an attribute: its value), UTF-8.
// Whether an attribute or element named password below the node has a value.
bool KvDocumentHoldsPassword(const pugi::xml_node& node);
std::string KvNodeText(const pugi::xml_node& node);
std::string KvNodeText(const pugi::xpath_node& node);
// Replaces the node's content by one text (an attribute: its value).
void KvSetNodeText(const pugi::xpath_node& node, const std::string& utf8);
// The first node the XPath selects; none for a query that is not XPath.
pugi::xpath_node KvSelectNode(const pugi::xml_node& from, const std::string& xpath);

// Under the node the XPath selects: "\n", <name>text</name>, "\n".
void KvAddElement(pugi::xml_document& doc, const std::string& xpath, const char* name, const std::string& text);
// Appends a comment and a "\n" text node.
void KvAppendComment(pugi::xml_node node, const std::string& text);
// The first child comment of the selected node whose text is exactly
// `oldText` gets `addedText` appended.
void KvAppendToComment(pugi::xml_document& doc, const std::string& xpath, const std::string& oldText,
                       const std::string& addedText);
