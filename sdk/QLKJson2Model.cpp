#include "sdk/QLKJson2Model.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>

namespace {

std::mutex gClassLock;
std::map<std::string, const QLKClass*>& classes() {  // guarded by gClassLock
  static std::map<std::string, const QLKClass*> m;
  return m;
}

bool numberMember(const QLKType& t) { return t.typeClass.empty() && t.strTypeIdentifier != "@"; }

}  // namespace

bool QLKFoundation::isClassFromFoundation(const std::string& className) {
  static const std::set<std::string> names = {
      "NSObject",     "NSNumber", "NSArray",         "NSMutableArray",     "NSData", "NSMutableData", "NSDate",
      "NSDictionary", "NSString", "NSMutableString", "NSMutableDictionary"};
  return names.count(className) != 0;
}

QLKType::QLKType(const std::string& typeIdentifier) : strTypeIdentifier(typeIdentifier) {
  if (typeIdentifier.empty() || typeIdentifier == ":" || typeIdentifier == "^{objc_ivar=}" ||
      typeIdentifier == "^{objc_method=}") {
    KVCDisabled = true;
  } else if (typeIdentifier.size() >= 4 && typeIdentifier[0] == '@') {
    typeClass = typeIdentifier.substr(2, typeIdentifier.size() - 3);
    strTypeIdentifier = typeClass;
    fromFoundation = QLKFoundation::isClassFromFoundation(typeClass);
  }
}

QLKCustomMember::QLKCustomMember(const QLKIvar& iv, const std::shared_ptr<QLKObject>& object)
    : QLKMember(object), ivar(&iv), type(iv.encoding) {
  name = iv.name;
  propertyName = !iv.name.empty() && iv.name[0] == '_' ? iv.name.substr(1) : iv.name;
}

QLKValue QLKCustomMember::propertyValue() const {
  auto object = memberInObject.lock();
  if (!object || type.KVCDisabled || !ivar->get) return {};
  return ivar->get(*object);
}

void QLKCustomMember::setPropertyValue(const QLKValue& value) const {
  auto object = memberInObject.lock();
  if (!object || type.KVCDisabled || !ivar->set) return;
  ivar->set(*object, value);
}

const QLKClass& QLKObject::classInfo() {
  static const QLKClass root{"NSObject", nullptr, {}, [] { return std::make_shared<QLKObject>(); }};
  return root;
}

void QLKObject::enumerateClassesWithBlock(const std::function<void(const QLKClass&, bool& stop)>& block) const {
  bool stop = false;
  for (const QLKClass* c = &modelClass(); c != nullptr && !stop; c = c->superclass) block(*c, stop);
}

void QLKObject::enumerateIvarsWithBlock(const std::function<void(const QLKCustomMember&, bool& stop)>& block) {
  auto self = shared_from_this();
  bool stopped = false;
  enumerateClassesWithBlock([&](const QLKClass& cls, bool& stop) {
    for (const QLKIvar& iv : cls.ivars) {
      QLKCustomMember member(iv, self);
      member.memberInClass = &cls;
      member.memberInClassFromFoundation = QLKFoundation::isClassFromFoundation(cls.name);
      block(member, stopped);
      if (stopped) break;
    }
    stop = stopped;
  });
}

void QLKObject::initWithModelDefaultParams() {
  enumerateIvarsWithBlock([](const QLKCustomMember& m, bool&) {
    if (m.memberInClassFromFoundation || m.type.KVCDisabled || !numberMember(m.type)) return;
    QLKValue v;
    v.present = true;
    v.json = kQLKUnsetMarker;
    m.setPropertyValue(v);
  });
}

void QLKObject::setKeyValues(const Json::Value& dic) {
  if (!dic.isObject()) return;
  const auto elementClasses = modelClassNameInArray();
  enumerateIvarsWithBlock([&](const QLKCustomMember& m, bool&) {
    if (m.memberInClassFromFoundation || m.type.KVCDisabled) return;
    const Json::Value& raw = safe::objectForKey(dic, m.propertyName);
    if (raw.isNull()) return;
    QLKValue v;
    v.present = true;
    v.json = raw;
    if (!m.type.typeClass.empty() && !m.type.fromFoundation) {
      if (const QLKClass* cls = qlkClassNamed(m.type.typeClass)) v.object = qlkModelWithDic(*cls, raw);
    } else if (auto it = elementClasses.find(m.propertyName); it != elementClasses.end()) {
      if (const QLKClass* cls = qlkClassNamed(it->second)) {
        if (raw.isArray()) {
          v.objects = qlkModelArrayWithDicArray(*cls, raw);
          v.isObjectList = true;
        } else if (raw.isObject()) {
          v.objects = {qlkModelWithDic(*cls, raw)};
          v.isObjectList = true;
        }
      }
    }
    m.setPropertyValue(v);
  });
}

Json::Value QLKObject::dicWithModel() {
  Json::Value out(Json::objectValue);
  const auto elementClasses = modelClassNameInArray();
  enumerateIvarsWithBlock([&](const QLKCustomMember& m, bool&) {
    if (m.memberInClassFromFoundation || m.type.KVCDisabled) return;
    QLKValue v = m.propertyValue();
    if (!v.present) return;
    if (!m.type.typeClass.empty() && !m.type.fromFoundation) {
      if (!v.object) return;
      out[m.propertyName] = v.object->dicWithModel();
      return;
    }
    if (auto it = elementClasses.find(m.propertyName); it != elementClasses.end()) {
      if (const QLKClass* cls = qlkClassNamed(it->second)) v = qlkDicArrayWithModelArray(*cls, v);
    }
    if (v.isObjectList) {
      Json::Value list(Json::arrayValue);  // a list of models the walk could not turn into dictionaries
      out[m.propertyName] = list;
      return;
    }
    if (numberMember(m.type) && v.json.isNumeric() && safe::integer<int64_t>(v.json) == kQLKUnsetMarker) return;
    out[m.propertyName] = v.json;
  });
  return out;
}

const QLKClass* qlkClassNamed(const std::string& name) {
  std::lock_guard<std::mutex> lk(gClassLock);
  auto it = classes().find(name);
  return it == classes().end() ? nullptr : it->second;
}

void qlkRegisterClass(const QLKClass& cls) {
  std::lock_guard<std::mutex> lk(gClassLock);
  classes()[cls.name] = &cls;
}

std::shared_ptr<QLKObject> qlkModelWithDic(const QLKClass& cls, const Json::Value& dic) {
  auto m = cls.make ? cls.make() : std::make_shared<QLKObject>();
  m->initWithModelDefaultParams();
  if (dic.isObject()) m->setKeyValues(dic);
  return m;
}

std::vector<std::shared_ptr<QLKObject>> qlkModelArrayWithDicArray(const QLKClass& cls, const Json::Value& list) {
  std::vector<std::shared_ptr<QLKObject>> out;
  for (const auto& e : safe::elements(list))
    if (e.isObject()) out.push_back(qlkModelWithDic(cls, e));
  return out;
}

QLKValue qlkDicArrayWithModelArray(const QLKClass& cls, const QLKValue& value) {
  if (!value.isObjectList || value.objects.empty() || !value.objects.back() ||
      &value.objects.back()->modelClass() != &cls)
    return value;
  QLKValue out;
  out.present = true;
  out.json = Json::Value(Json::arrayValue);
  for (const auto& e : value.objects)
    if (e) out.json.append(e->dicWithModel());
  return out;
}

std::optional<int64_t> qlkivar::numberOf(const Json::Value& v) {
  if (v.isBool() || v.isNumeric()) {
    if (auto n = safe::integer<int64_t>(v)) return n;
    // Beyond 64 bits (2^63, 1e19): the nearest end, as the number conversion saturates.
    return safe::number(v).value_or(0) < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  if (v.isString()) {
    // A decimal integer text, spaces around it allowed; anything else is not a number.
    const std::string s = *safe::text(v);
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    const size_t digits = i;
    int64_t n = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
      n = n > (std::numeric_limits<int64_t>::max() - 9) / 10 ? std::numeric_limits<int64_t>::max()
                                                             : n * 10 + (s[i] - '0');
    if (i == digits) return std::nullopt;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i != s.size()) return std::nullopt;
    return negative ? -n : n;
  }
  return std::nullopt;
}
