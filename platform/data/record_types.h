#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "platform/data/field_table.h"

namespace kalimba {

// Plain records stored inside fields (a tab song's steps, an output-folder setting): each
// declares its fields once, `RecordTypes::add<TabInfo>("TabInfo").field("time", &TabInfo::time)`.
// Registration happens at start-up, before any loading.
class RecordTypes {
public:
  struct Type {
    std::string name;
    FieldTable fields;
  };

  template <class T> static FieldTableBuilder<T> add(std::string name) {
    return FieldTableBuilder<T>(addType(typeid(T), std::move(name)).fields);
  }
  static const Type* find(std::type_index type);
  // The registered type; refuses an unregistered one through `at` (or without a place).
  static const Type& require(std::type_index type, const DataNode* at);

private:
  static Type& addType(std::type_index type, std::string name);
  static std::map<std::type_index, std::unique_ptr<Type>>& all();
};

} // namespace kalimba
