/*
 * Keeps one path, document and encoding per configuration file at the same index; First returns
 * index 0.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KVCOREConfiguration.h"
#include "KVCOREXmlDom.h"

struct KvXmlConfigFile::Impl {
  std::vector<std::string> paths;
  std::vector<std::unique_ptr<pugi::xml_document>> documents;
  std::vector<KvXmlEncoding> encodings;

  pugi::xml_document& First() { return *documents.front(); }
};
