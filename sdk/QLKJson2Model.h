// Fills model objects from dictionaries and turns them back into dictionaries, by member name.
//
// C++ cannot list a class's members at run time, so every model class declares a table of the members
// it adds (name, type encoding, accessors) in its `QLKClass`, which also names its base class; the walk
// goes from the model's own class up to the root. Scalars are preset to the unset marker, which keeps a
// member that was never filled out of the model's dictionary. A member whose type is a model class is
// filled from a nested dictionary; a list member whose element class the model names is filled from a
// list of dictionaries. A value of the wrong kind leaves the member as it is, except that a decimal text
// fills a number member (devices send their numbers as texts).
//
// Every call works on the objects it is given and may run on any thread; a model must not be changed by
// another thread during a walk.
#pragma once

#include <json/json.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/safe_json.h"

constexpr int32_t kQLKUnsetMarker = -1000000000;

class QLKObject;

// A member's value as the walk moves it: plain JSON (numbers, texts, foundation lists and dictionaries),
// a model object or a list of model objects. `present` is false for an absent text or object.
struct QLKValue {
  bool present = false;
  Json::Value json;
  std::shared_ptr<QLKObject> object;
  std::vector<std::shared_ptr<QLKObject>> objects;
  bool isObjectList = false;
};

// One member a class declares: its name (a leading "_" is dropped for the property name), its type
// encoding ("i" 32-bit, "q" 64-bit, "B" boolean, "d" double, "@\"Class\"" an object of a class, "@" an
// untyped object, ":" a selector) and how to read and write it.
struct QLKIvar {
  std::string name;
  std::string encoding;
  std::function<QLKValue(const QLKObject&)> get;
  std::function<void(QLKObject&, const QLKValue&)> set;
};

// A class as the walk sees it.
struct QLKClass {
  std::string name;
  const QLKClass* superclass = nullptr;
  std::vector<QLKIvar> ivars;  // the members this class itself declares
  std::function<std::shared_ptr<QLKObject>()> make;
};

// The classes of the platform whose members are never touched (subclasses do not count).
class QLKFoundation {
 public:
  static bool isClassFromFoundation(const std::string& className);
};

class QLKType {
 public:
  explicit QLKType(const std::string& typeIdentifier);
  std::string strTypeIdentifier;  // the encoding; for an object of a class, the class name
  std::string typeClass;          // the class of an object-typed member, empty otherwise
  bool fromFoundation = false;
  bool KVCDisabled = false;
};

class QLKMember {
 public:
  explicit QLKMember(const std::shared_ptr<QLKObject>& object) : memberInObject(object) {}
  std::weak_ptr<QLKObject> memberInObject;
  const QLKClass* memberInClass = nullptr;
  bool memberInClassFromFoundation = false;
  std::string name;
};

class QLKCustomMember : public QLKMember {
 public:
  QLKCustomMember(const QLKIvar& ivar, const std::shared_ptr<QLKObject>& object);
  const QLKIvar* ivar = nullptr;
  std::string propertyName;
  QLKType type;
  // Reads the member (an absent value when key access is disabled or the object is gone).
  QLKValue propertyValue() const;
  // Writes the member (nothing when key access is disabled or the object is gone).
  void setPropertyValue(const QLKValue& value) const;
};

// The root of the models: the class walk, presets, filling and dictionaries.
class QLKObject : public std::enable_shared_from_this<QLKObject> {
 public:
  virtual ~QLKObject() = default;
  static const QLKClass& classInfo();
  virtual const QLKClass& modelClass() const { return classInfo(); }
  // Property name to the model class of its elements (for list or dictionary members).
  virtual std::map<std::string, std::string> modelClassNameInArray() const { return {}; }

  // Calls `block` for the object's class and each base class in turn until it sets `stop`.
  void enumerateClassesWithBlock(const std::function<void(const QLKClass&, bool& stop)>& block) const;
  // Calls `block` with a fresh member for every member of every class of that walk.
  void enumerateIvarsWithBlock(const std::function<void(const QLKCustomMember&, bool& stop)>& block);

  void initWithModelDefaultParams();
  void setKeyValues(const Json::Value& dic);
  Json::Value dicWithModel();
};

// A class by name, for members whose type names a model class; null when none is known.
const QLKClass* qlkClassNamed(const std::string& name);
void qlkRegisterClass(const QLKClass& cls);

// A new preset instance of `cls`, filled from `dic` when it is a dictionary.
std::shared_ptr<QLKObject> qlkModelWithDic(const QLKClass& cls, const Json::Value& dic);
// `qlkModelWithDic` of every dictionary element of a list, in order; other elements are skipped.
std::vector<std::shared_ptr<QLKObject>> qlkModelArrayWithDicArray(const QLKClass& cls, const Json::Value& list);
// The dictionaries of a list whose last element is of `cls`; otherwise the list's own value (absent
// when not a list of models).
QLKValue qlkDicArrayWithModelArray(const QLKClass& cls, const QLKValue& value);

// Typed front ends for model classes.
template <typename T>
std::shared_ptr<T> qlkModelWithDic(const Json::Value& dic) {
  return std::static_pointer_cast<T>(qlkModelWithDic(T::classInfo(), dic));
}
template <typename T>
std::vector<std::shared_ptr<T>> modelArrayWithDicArray(const Json::Value& list) {
  std::vector<std::shared_ptr<T>> out;
  for (auto& o : qlkModelArrayWithDicArray(T::classInfo(), list)) out.push_back(std::static_pointer_cast<T>(o));
  return out;
}

// Member table entries from member pointers.
namespace qlkivar {

// A number member: numbers (a fraction is cut), booleans and decimal texts fill it.
std::optional<int64_t> numberOf(const Json::Value& v);

template <typename C>
QLKIvar int32(const char* name, int32_t C::*m) {
  return {name, "i",
          [m](const QLKObject& o) {
            return QLKValue{true, Json::Value(static_cast<const C&>(o).*m), {}, {}};
          },
          [m](QLKObject& o, const QLKValue& v) {
            if (auto n = numberOf(v.json))
              static_cast<C&>(o).*m = int32_t(*n < INT32_MIN ? INT32_MIN : *n > INT32_MAX ? INT32_MAX : *n);
          }};
}

template <typename C>
QLKIvar text(const char* name, std::optional<std::string> C::*m) {
  return {name, "@\"NSString\"",
          [m](const QLKObject& o) {
            const auto& t = static_cast<const C&>(o).*m;
            return t ? QLKValue{true, Json::Value(*t), {}, {}} : QLKValue{};
          },
          [m](QLKObject& o, const QLKValue& v) {
            if (v.json.isString()) static_cast<C&>(o).*m = *safe::text(v.json);
          }};
}

template <typename C, typename M>
QLKIvar model(const char* name, std::shared_ptr<M> C::*m) {
  return {name, "@\"" + M::classInfo().name + "\"",
          [m](const QLKObject& o) {
            const auto& p = static_cast<const C&>(o).*m;
            QLKValue v;
            v.present = p != nullptr;
            v.object = p;
            return v;
          },
          [m](QLKObject& o, const QLKValue& v) {
            if (auto p = std::dynamic_pointer_cast<M>(v.object)) static_cast<C&>(o).*m = p;
          }};
}

template <typename C, typename M>
QLKIvar modelList(const char* name, std::optional<std::vector<std::shared_ptr<M>>> C::*m) {
  (void)M::classInfo();  // known by name before a model names it as an element class
  return {name, "@\"NSMutableArray\"",
          [m](const QLKObject& o) {
            const auto& l = static_cast<const C&>(o).*m;
            QLKValue v;
            if (!l) return v;
            v.present = true;
            v.isObjectList = true;
            v.objects.assign(l->begin(), l->end());
            return v;
          },
          [m](QLKObject& o, const QLKValue& v) {
            if (!v.isObjectList) return;  // a plain value of the wrong kind
            std::vector<std::shared_ptr<M>> out;
            for (const auto& e : v.objects)
              if (auto p = std::dynamic_pointer_cast<M>(e)) out.push_back(p);
            static_cast<C&>(o).*m = std::move(out);
          }};
}

}  // namespace qlkivar
