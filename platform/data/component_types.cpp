#include "platform/data/component_types.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kalimba {

namespace {

std::vector<std::unique_ptr<ComponentTypes::Type>>& registry() {
  static std::vector<std::unique_ptr<ComponentTypes::Type>> types;
  return types;
}

} // namespace

const ComponentTypes::Type* ComponentTypes::find(std::string_view name) {
  for (const auto& t : registry())
    if (t->name == name)
      return t.get();
  return nullptr;
}

const ComponentTypes::Type* ComponentTypes::find(std::type_index type) {
  for (const auto& t : registry())
    if (t->type == type)
      return t.get();
  return nullptr;
}

Component& ComponentTypes::addFor(SceneObject& object, const Type& type,
                                  std::vector<Component*>& taken) {
  for (std::size_t i = 0; i < object.componentCount(); ++i) {
    Component& c = object.component(i);
    if (!c.isDestroyed() && std::type_index(typeid(c)) == type.type &&
        std::find(taken.begin(), taken.end(), &c) == taken.end()) {
      taken.push_back(&c);
      return c;
    }
  }
  Component& made = type.create(object);
  taken.push_back(&made);
  return made;
}

ComponentTypes::Type& ComponentTypes::addType(Type type) {
  if (find(type.name) || find(type.type))
    throw std::logic_error("component type '" + type.name + "' is registered twice");
  registry().push_back(std::make_unique<Type>(std::move(type)));
  return *registry().back();
}

} // namespace kalimba
