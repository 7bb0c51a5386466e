/*
 * Reads settings from a list of XML files and changes only the first. Get asks the documents in
 * the order of the paths, so an earlier file overrides a later one, and returns the default when
 * none has the key; Set and Save work on the first document. Callers see Latin-1 text while the
 * documents hold UTF-8.
 */
#include "KVCOREConfigFileImpl.h"
#include "KVCOREThrow.h"

KvXmlConfigFile::KvXmlConfigFile(const std::vector<std::string>& paths) : impl_(std::make_unique<Impl>()) {
  if (paths.empty()) KvThrow("No configuration file to load.", true);
  impl_->paths = paths;
  for (const std::string& path : paths) {
    auto doc = std::make_unique<pugi::xml_document>();
    impl_->encodings.push_back(KvLoadDocument(*doc, path));
    impl_->documents.push_back(std::move(doc));
  }
}

KvXmlConfigFile::~KvXmlConfigFile() = default;

std::string KvXmlConfigFile::Get(const std::string& key, const std::string& def) const {
  const std::string xpath = "/configuration/" + key;
  for (const auto& doc : impl_->documents) {
    const pugi::xpath_node node = KvSelectNode(*doc, xpath);
    if (node) return KvUtf8ToLatin1(KvNodeText(node));
  }
  return def;
}

void KvXmlConfigFile::Set(const std::string& key, const std::string& value) {
  const pugi::xpath_node node = KvSelectNode(impl_->First(), "/configuration/" + key);
  // The key must already exist in the first document, even if a later one has it.
  if (!node) KvThrow("Invalid option '" + key + "'.", true);
  KvSetNodeText(node, KvLatin1ToUtf8(value));
}

void KvXmlConfigFile::Save() {
  KvSaveDocument(impl_->First(), impl_->paths.front(), impl_->encodings.front(), 0644,
                 "Cannot write configuration file");
}

const std::vector<std::string>& KvXmlConfigFile::GetPaths() const { return impl_->paths; }

std::string KvXmlConfigFile::GetXml() const {
  return KvDocumentText(*impl_->documents.front(), impl_->encodings.front());
}
