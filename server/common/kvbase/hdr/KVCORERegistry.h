#pragma once

// Reading string values of the registry. On this platform the registry is a
// file in the text format of a registry export ("REGEDIT4" or "Windows
// Registry Editor Version 5.00"), named by the environment variable
// KV_REGISTRY_FILE. No variable or no file reads as a key that is not there.

#include <string>

enum class KvRegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

constexpr const char* kKvRegistryFileVariable = "KV_REGISTRY_FILE";

// The value's text up to its first zero byte. Throws KvException
// "RegOpenKeyEx failed (<code>)." when the key cannot be opened,
// "RegQueryValueEx failed" when the value is not there.
std::string KvReadRegistryString(KvRegistryRoot root, const std::string& subKey, const std::string& valueName);
