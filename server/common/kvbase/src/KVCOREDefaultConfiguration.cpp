/*
 * Builds the default configuration as an XML tree and saves it in Latin-1, filling the database
 * entries from values that the setup left in the registry. A value that cannot be read becomes an
 * empty text, so a missing installation does not stop the file from being written. The password is
 * unscrambled with the registry key and scrambled again with the configuration key; whether one
 * was carried over decides the permissions of the saved file. Line breaks are explicit text nodes,
 * so the order of the calls is also the layout of the file.
 */
#include <optional>

#include "KVCOREConfigTexts.h"
#include "KVCOREConfiguration.h"
#include "KVCORERegistry.h"
#include "KVCOREScrambler.h"
#include "KVCOREThrow.h"
#include "KVCOREXmlDom.h"

namespace {

// The text goes in as it stands, so it must already be UTF-8; TextElement converts before it calls
// this.
void Text(pugi::xml_node parent, const char* text) { parent.append_child(pugi::node_pcdata).set_value(text); }

void Comment(pugi::xml_node parent, const char* text) {
  parent.append_child(pugi::node_comment).set_value(text);
  Text(parent, "\n");
}

// Attribute values arrive in Latin-1 and are converted, because pugixml holds its tree in UTF-8;
// the names are taken unchanged.
pugi::xml_node Element(pugi::xml_node parent, const char* name,
                       std::initializer_list<std::pair<const char*, std::string>> attributes = {}) {
  pugi::xml_node e = parent.append_child(name);
  for (const auto& [n, v] : attributes) e.append_attribute(n).set_value(KvLatin1ToUtf8(v).c_str());
  return e;
}

pugi::xml_node TextElement(pugi::xml_node parent, const char* name, const std::string& text) {
  pugi::xml_node e = Element(parent, name);
  Text(e, KvLatin1ToUtf8(text).c_str());
  return e;
}

// The password carried over from an older installation, scrambled with the
// configuration key; the scrambled empty text when there is none or either
// key is not configured.
std::string DefaultPassword(bool& holdsPassword) {
  // Set to true only once both a password and a key are at hand, so the caller never restricts the
  // file for a placeholder.
  holdsPassword = false;
  const std::string clear = KvReadSetupRegistryValue("QARVEN6ADMACCOUNTPASSWORD", true);
  if (clear.empty()) return KvScramble("", "");
  std::optional<std::string> key;
  // A key that raises KvException is treated like one that is not configured: the defaults are
  // still written, without the password.
  try {
    key = KvConfigurationKey();
  } catch (const KvException&) {
  }
  if (!key) return KvScramble("", "");
  holdsPassword = true;
  return KvScramble(clear, *key);
}

}  // namespace

// Returns the empty text when reading or unscrambling raises KvException, or when a scrambled
// value is asked for and no registry key is configured. Callers cannot tell these cases from a
// value that is really empty.
std::string KvReadSetupRegistryValue(const std::string& valueName, bool unscramble) {
  try {
    const std::string value = KvReadRegistryString(KvRegistryRoot::LocalMachine, "SOFTWARE\\Kalvex", valueName);
    if (!unscramble) return value;
    const std::optional<std::string> key = KvRegistryKey();
    return key ? KvUnscramble(value, *key) : std::string();
  } catch (const KvException&) {
    return {};
  }
}

void KvWriteDefaultConfiguration(const std::string& path) {
  // No separator is added here, so the directory text has to end with one.
  KvWriteDefaultConfiguration(path, KvParentDirectory() + "logfiles");
}

void KvWriteDefaultConfiguration(const std::string& path, const std::string& logDir) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  // Must agree with the encoding passed to KvSaveDocument at the end, or readers would decode
  // accented letters wrongly.
  decl.append_attribute("encoding").set_value("ISO-8859-1");

  pugi::xml_node root = Element(doc, "configuration", {{"type", "vudurorir"}, {"version", "1"}});
  Text(root, "\n");
  Comment(root, kKvHelpHeader);
  bool holdsPassword = false;
  const std::string server = KvReadSetupRegistryValue("QARVEN6HOSTNAME", true);
  const std::string serverType = KvReadSetupRegistryValue("QARVEN6DATABASETYPE", true);
  const std::string user = KvReadSetupRegistryValue("QARVEN6ADMACCOUNT", true);
  // Fetched before the element is built, because this call also sets holdsPassword for the save.
  const std::string password = DefaultPassword(holdsPassword);
  const std::string database = KvReadSetupRegistryValue("QARVEN6ADMDATABASENAME", true);
  Element(
      root, "admindatabase",
      {{"server", server}, {"servertype", serverType}, {"user", user}, {"password", password}, {"database", database}});
  Text(root, "\n");
  TextElement(root, "language", "ENU");
  Text(root, "\n");
  TextElement(root, "logdir", logDir);
  Text(root, "\n\n");
  Comment(root, kKvHelpEngine);

  pugi::xml_node sch = Element(root, "sch", {{"useaveragesetup", "true"}, {"fixeddurationautofeedback", "true"}});
  Text(sch, "\n");
  Comment(sch, kKvHelpMoStepChoiceLog);
  pugi::xml_node moStep =
      Element(sch, "mostepchoicelog",
              {{"enabled", "false"}, {"tppfilteredout", "false"}, {"choicesonly", "false"}, {"teams", "true"}});
  Text(moStep, "\n");
  // The nested line breaks belong to moStep, the one after them to sch; adding them to the wrong
  // parent would put text into a different element.
  TextElement(moStep, "mosteps", "ALL");
  Text(moStep, "\n");
  Text(sch, "\n");
  Comment(sch, kKvHelpRscChoiceLog);
  pugi::xml_node rsc =
      Element(sch, "rscchoicelog",
              {{"enabled", "false"}, {"deliveryschedule", "true"}, {"completeschedule", "true"}, {"devmode", "false"}});
  Text(rsc, "\n");
  Element(
      rsc, "detail",
      {{"machine", "true"}, {"employee", "true"}, {"tool", "true"}, {"workteam", "true"}, {"resourcelist", "true"}});
  // Creates one element per name, all with the value "ALL", and each on its own line under
  // rscchoicelog.
  for (const char* name : {"mos", "mosteps", "horizons"}) {
    Text(rsc, "\n");
    TextElement(rsc, name, "ALL");
  }
  Text(rsc, "\n");
  Text(sch, "\n");
  Comment(sch, kKvHelpNewBatchingLog);
  Element(sch, "newbatchinglog", {{"enabled", "false"}});
  Text(sch, "\n");

  Text(root, "\n\n");
  Comment(root, kKvHelpRecommendation);
  Element(root, "rcm", {{"ignorenodefaultprocess", "false"}, {"logtoscreen", "false"}, {"logtofile", "false"}});
  Text(root, "\n");
  Comment(root, kKvHelpGantt);
  // As with the log directory, the module directory must already end with a separator.
  Element(root, "gnt", {{"dir", GetModuleDirectory() + "gantts"}, {"debug", "false"}});
  Text(root, "\n");

  KvCreateDirectoryPath(path);
  // A file that holds a password is readable by its owner only.
  KvSaveDocument(doc, path, KvXmlEncoding::Latin1, holdsPassword ? 0600 : 0644, "Cannot write default configuration");
}
