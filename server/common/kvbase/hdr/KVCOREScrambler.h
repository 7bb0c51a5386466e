#pragma once

// The reversible password scrambler and its hexadecimal text form, and the
// two keys it is used with. No key is built into the programs: each comes
// from the deployment, as the value of an environment variable or the
// content of a file (readable by its owner only) that another one names:
//   configuration key: KV_SCRAMBLE_CONFIG_KEY or KV_SCRAMBLE_CONFIG_KEY_FILE (32 bytes)
//   registry key:      KV_SCRAMBLE_REGISTRY_KEY or KV_SCRAMBLE_REGISTRY_KEY_FILE (six upper-case letters)

#include <optional>
#include <string>
#include <string_view>

// Seed pair then one pair per byte, lower-case hexadecimal. An empty text
// needs no key; any other needs a non-empty one.
std::string KvScramble(std::string_view text, std::string_view key);
std::string KvUnscramble(std::string_view text, std::string_view key);
// '0'-'9', 'A'-'F', 'a'-'f' count 0-15, any other character 0.
int KvHexPairValue(char high, char low);
// True when the text is a whole number of hexadecimal pairs, at least one.
bool KvIsScrambledText(std::string_view text);

// The keys of this deployment; none when not configured. A configured key
// of the wrong form, or a key file others can read, throws KvException.
std::optional<std::string> KvConfigurationKey();
std::optional<std::string> KvRegistryKey();
