#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include "platform/data/field_table.h"
#include "platform/data/field_traits.h"

namespace kalimba {

// The asset types a file may hold (tab songs, note lists, clips). Each declares its fields once:
//   AssetTypes::add<Tabs>("Tabs").field("tabs", &Tabs::tabs);
// An asset file is {"type": "Tabs", "fields": {...}}. `loaded` runs after the fields are read
// (a clip synthesises its samples there).
class AssetTypes {
public:
  struct Type {
    std::string name;
    std::type_index type;
    std::function<std::shared_ptr<void>()> create;
    std::function<void(void*)> loaded;
    FieldTable fields;
  };

  template <class T>
  static FieldTableBuilder<T> add(std::string name, std::function<void(T&)> loaded = {}) {
    Type type{std::move(name),
              typeid(T),
              [] { return std::static_pointer_cast<void>(std::make_shared<T>()); },
              {},
              {}};
    if (loaded)
      type.loaded = [loaded = std::move(loaded)](void* asset) { loaded(*static_cast<T*>(asset)); };
    return FieldTableBuilder<T>(addType(std::move(type)).fields);
  }

  static const Type* find(std::string_view name);
  static const Type* find(std::type_index type);

private:
  static Type& addType(Type type);
};

} // namespace kalimba
