/*
 * Keeps a process-wide registry of message, parameter and type-status definitions, read from text
 * such as "MSGID:7/type:param/section:S/name:N/number:3". Items and sections are parsed
 * separately, in either order, and KvLinkTypeStatusSections then joins them by section name.
 * Parameters and type statuses add their section's number to their own, so their codes are
 * complete only after linking. The registry owns both lists, while items and sections point at
 * each other with raw pointers that hold until KvClearTypeStatusRegistry.
 */
#include "KVCORETypeStatus.h"

#include <charconv>
#include <map>

#include "KVCOREFormat.h"

namespace {

// Built on first use, so registration can run during static initialisation. The unique_ptr keeps
// an item's address fixed while the vector grows, which the raw pointers in the sections rely on.
std::vector<std::unique_ptr<KvTypeStatusItem>>& Items() {
  static std::vector<std::unique_ptr<KvTypeStatusItem>> items;
  return items;
}
std::vector<std::unique_ptr<KvSectionDef>>& Sections() {
  static std::vector<std::unique_ptr<KvSectionDef>> sections;
  return sections;
}

// Decimal as "%d" reads it: leading blanks, a sign, digits; false without digits.
bool ReadInt(std::string_view s, std::size_t& pos, int32_t& out) {
  while (pos < s.size() && (s[pos] == ' ' || (s[pos] >= '\t' && s[pos] <= '\r'))) ++pos;
  std::size_t p = pos;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  const std::size_t digits = p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
  // On failure pos has still moved past the blanks; out is untouched.
  if (p == digits) return false;
  long long v = 0;
  std::string_view text = s.substr(pos, p - pos);
  // from_chars accepts a minus sign but not a plus.
  if (text.front() == '+') text.remove_prefix(1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // A number too long even for long long leaves v unset by from_chars, so the sign picks the
  // limit. One that fits, such as 3000000000, is clamped to 2147483647 on the next line.
  if (r.ec != std::errc()) v = text.front() == '-' ? INT32_MIN : INT32_MAX;
  out = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  pos = p;
  return true;
}

// Text after the digits is ignored, so "12abc" gives 12; without digits the result is 0.
int32_t ToInt(std::string_view s) {
  std::size_t pos = 0;
  int32_t v = 0;
  return ReadInt(s, pos, v) ? v : 0;
}

// Splits at '/' and hands each "name:value" piece to `set`.
template <class F>
void ParseAttributes(std::string_view text, F set) {
  std::size_t start = 0;
  // Using <= lets the last piece through; its end is the text size, so start then becomes size + 1
  // and the loop stops.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    // Only the first colon separates, so "defValue:12:30" sets defValue to "12:30". A value cannot
    // contain '/', and a piece without a colon is skipped.
    const std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos) set(piece.substr(0, colon), piece.substr(colon + 1));
    start = end + 1;
  }
}

// The code is the position in the list, so reordering names or inserting one changes the codes
// after it. Unknown text gives -1.
int CodeOf(const std::string& text, std::initializer_list<const char*> names) {
  int code = 0;
  for (const char* n : names) {
    if (text == n) return code;
    ++code;
  }
  return -1;
}

int SectionNumber(const KvSectionDef* s) { return s ? s->number : 0; }

}  // namespace

// These words are also what KvSectionDef::SetAttribute and KvParseTypeStatusItem compare against,
// so all three must change together.
const char* KvSectionKindName(KvSectionDef::Kind kind) {
  switch (kind) {
    case KvSectionDef::Message:
      return "message";
    case KvSectionDef::Param:
      return "param";
    case KvSectionDef::TypeStatus:
      return "typestatus";
    default:
      return "";
  }
}

std::string KvTypeStatusItem::ToText() {
  // Computed afresh each time, since linking or a new number may have changed the code.
  ComputeCode();
  // An item whose section was never found has no kind name.
  return KvFormat("MSGID:%d/type:%s/section:%s/name:%s/number:%d", code,
                  KvSectionKindName(section ? section->kind : KvSectionDef::None), sectionName, name, number) +
         ExtraText();
}

// False tells the caller that the name is unknown; the parsers ignore it, so unknown attributes
// are dropped.
bool KvTypeStatusItem::SetAttribute(std::string_view n, std::string_view value) {
  if (n == "number")
    number = ToInt(value);
  else if (n == "name")
    name = value;
  else if (n == "section")
    sectionName = value;
  else
    return false;
  return true;
}

void KvMessageDef::ComputeCode() { code = number; }

// Section number 1000 and item number 3 give 1003; without a section the code is just 3.
void KvTypeStatusDef::ComputeCode() { code = SectionNumber(section) + number; }

void KvParamDef::ComputeCode() { code = SectionNumber(section) + number; }

bool KvParamDef::SetAttribute(std::string_view n, std::string_view value) {
  if (n == "valueType")
    valueType = value;
  else if (n == "group")
    group = value;
  else if (n == "defValue")
    defValue = value;
  else if (n == "minValue")
    minValue = value;
  else if (n == "maxValue")
    maxValue = value;
  else if (n == "typeStatus")
    typeStatus = value;
  else
    return KvTypeStatusItem::SetAttribute(n, value);
  return true;
}

std::string KvParamDef::ExtraText() const {
  return KvFormat("/valueType:%s/group:%s/defValue:%s/minValue:%s/maxValue:%s/typeStatus:%s", valueType, group,
                  defValue, minValue, maxValue, typeStatus);
}

int KvParamDef::ValueTypeCode() const {
  return CodeOf(valueType, {"P_STRING", "P_INTEGER", "P_DOUBLE", "P_BOOLEAN", "P_DATETIME", "P_DURATION"});
}

int KvParamDef::GroupCode() const {
  return CodeOf(group, {"GRP_WGH", "GRP_SCH", "GRP_MOD", "GRP_RCM", "GRP_SYS", "GRP_RPT", "GRP_LVL"});
}

std::string KvSectionDef::ToText() const {
  return KvFormat("section:%s/type:%s/number:%d", name, KvSectionKindName(kind), number);
}

bool KvSectionDef::SetAttribute(std::string_view n, std::string_view value) {
  if (n == "section") {
    name = value;
  } else if (n == "number") {
    number = ToInt(value);
  } else if (n == "type") {
    // An unknown type leaves kind as it was, and the attribute still counts as handled.
    if (value == "message")
      kind = Message;
    else if (value == "param")
      kind = Param;
    else if (value == "typestatus")
      kind = TypeStatus;
  } else {
    return false;
  }
  return true;
}

// Returns the id, or 0 when the text does not have the expected form, so an id of 0 looks the same
// as a failure. Without registering it only checks the form and reads the id.
int KvParseTypeStatusItem(std::string_view context, bool registering) {
  // "MSGID:%d/type:%63[a-z]/%1023s"
  constexpr std::string_view prefix = "MSGID:";
  if (!context.starts_with(prefix)) return 0;
  std::size_t pos = prefix.size();
  int32_t id = 0;
  if (!ReadInt(context, pos, id)) return 0;
  constexpr std::string_view type = "/type:";
  if (context.substr(pos, type.size()) != type) return 0;
  pos += type.size();
  const std::size_t kindStart = pos;
  while (pos < context.size() && pos - kindStart < 63 && context[pos] >= 'a' && context[pos] <= 'z') ++pos;
  if (pos == kindStart) return 0;
  const std::string_view kind = context.substr(kindStart, pos - kindStart);
  // A kind of more than 63 letters is cut before its slash and fails here.
  if (pos >= context.size() || context[pos] != '/') return 0;
  ++pos;
  while (pos < context.size() && (context[pos] == ' ' || (context[pos] >= '\t' && context[pos] <= '\r'))) ++pos;
  // The attributes end at the first blank or after 1023 characters, and whatever follows is
  // ignored.
  std::size_t end = pos;
  while (end < context.size() && end - pos < 1023 &&
         !(context[end] == ' ' || (context[end] >= '\t' && context[end] <= '\r')))
    ++end;
  if (end == pos) return 0;
  const std::string_view rest = context.substr(pos, end - pos);

  if (registering) {
    std::unique_ptr<KvTypeStatusItem> item;
    if (kind == "message")
      item = std::make_unique<KvMessageDef>(id);
    else if (kind == "param")
      item = std::make_unique<KvParamDef>(id);
    else if (kind == "typestatus")
      item = std::make_unique<KvTypeStatusDef>(id);
    // An unknown kind registers nothing, but its id is still returned.
    if (item) {
      KvTypeStatusItem* raw = item.get();
      ParseAttributes(rest, [raw](std::string_view n, std::string_view v) { raw->SetAttribute(n, v); });
      Items().push_back(std::move(item));
    }
  }
  return id;
}

void KvParseTypeStatusSection(std::string_view context) {
  auto section = std::make_unique<KvSectionDef>();
  KvSectionDef* raw = section.get();
  ParseAttributes(context, [raw](std::string_view n, std::string_view v) { raw->SetAttribute(n, v); });
  // Added even if no attribute was recognised, and without a check for a name already present.
  Sections().push_back(std::move(section));
}

// Meant to run once, after everything is parsed: a second run would append the linked items to
// their sections again.
void KvLinkTypeStatusSections() {
  std::map<std::string, KvSectionDef*> byName;
  // emplace keeps the first section of a name; later ones with the same name get no items.
  for (const auto& s : Sections()) byName.emplace(s->name, s.get());
  for (const auto& item : Items()) {
    const auto it = byName.find(item->sectionName);
    if (it == byName.end()) continue;
    item->section = it->second;
    it->second->items.push_back(item.get());
  }
}

const std::vector<std::unique_ptr<KvTypeStatusItem>>& KvTypeStatusItems() { return Items(); }

const std::vector<std::unique_ptr<KvSectionDef>>& KvTypeStatusSections() { return Sections(); }

// Pointers to items or sections taken earlier dangle after this.
void KvClearTypeStatusRegistry() {
  Items().clear();
  Sections().clear();
}
