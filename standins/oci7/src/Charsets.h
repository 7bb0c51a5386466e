// The client's character set and the database's, as a client library
// converts text between them. The database keeps code page 1252.
#pragma once

#include <string>
#include <string_view>

namespace oci7standin {

enum class Charset { US7ASCII, WE8MSWIN1252, AL32UTF8 };

// The character set NLS_LANG names (language_territory.charset): US7ASCII when
// it is unset or names none; false for a name the stand-in does not know.
bool ClientCharset(const char* nlsLang, Charset& out);

// Text from the client into the database's character set and back; a
// character the other set lacks becomes '?'. `out` is untouched, and false
// returned, when the text is 7-bit and needs no conversion.
bool ToDatabase(Charset client, std::string_view in, std::string& out);
bool FromDatabase(Charset client, std::string_view in, std::string& out);

}  // namespace oci7standin
