#pragma once

// The typestatus registry: definitions of messages, parameters and
// type-status values that the context strings of the first message
// dictionary read by the process describe, grouped into sections.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KvSectionDef;

class KvTypeStatusItem {
 public:
  explicit KvTypeStatusItem(int code) : code(code) {}
  virtual ~KvTypeStatusItem() = default;

  // "MSGID:%d/type:%s/section:%s/name:%s/number:%d" + ExtraText().
  virtual std::string ToText();
  virtual void ComputeCode() = 0;
  // Takes one attribute; false when the name is not one of this class.
  virtual bool SetAttribute(std::string_view name, std::string_view value);
  virtual std::string ExtraText() const { return {}; }

  std::string name;
  int32_t number = 0;
  std::string sectionName;
  int32_t code;
  KvSectionDef* section = nullptr;
};

class KvMessageDef : public KvTypeStatusItem {
 public:
  using KvTypeStatusItem::KvTypeStatusItem;
  void ComputeCode() override;
};

class KvTypeStatusDef : public KvTypeStatusItem {
 public:
  using KvTypeStatusItem::KvTypeStatusItem;
  void ComputeCode() override;
};

class KvParamDef : public KvTypeStatusItem {
 public:
  using KvTypeStatusItem::KvTypeStatusItem;
  void ComputeCode() override;
  bool SetAttribute(std::string_view name, std::string_view value) override;
  std::string ExtraText() const override;

  // P_STRING 0 ... P_DURATION 5, otherwise -1.
  int ValueTypeCode() const;
  // GRP_WGH 0 ... GRP_LVL 6, otherwise -1.
  int GroupCode() const;

  std::string valueType, group, defValue, minValue, maxValue, typeStatus;
};

class KvSectionDef {
 public:
  enum Kind { None = 0, Message = 1, Param = 2, TypeStatus = 3 };
  virtual ~KvSectionDef() = default;

  // "section:%s/type:%s/number:%d".
  virtual std::string ToText() const;
  virtual void Unused() {}
  virtual bool SetAttribute(std::string_view name, std::string_view value);

  std::string name;
  int32_t number = 0;
  Kind kind = None;
  std::vector<KvTypeStatusItem*> items;  // not owned
};

// "message", "param", "typestatus", or "" for None.
const char* KvSectionKindName(KvSectionDef::Kind kind);

// Parses "MSGID:%d/type:%63[a-z]/%1023s"; 0 unless all three fields are
// there. When registering, a known kind adds an item to the registry.
int KvParseTypeStatusItem(std::string_view context, bool registering);
// Adds a section made from the whole context string.
void KvParseTypeStatusSection(std::string_view context);
// Links every item to the section of its section name.
void KvLinkTypeStatusSections();

const std::vector<std::unique_ptr<KvTypeStatusItem>>& KvTypeStatusItems();
const std::vector<std::unique_ptr<KvSectionDef>>& KvTypeStatusSections();
// Empties the registry (the next message map registers again).
void KvClearTypeStatusRegistry();
