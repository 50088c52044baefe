/*
 * Keeps the registry of component types and gives out components while an object's list is built.
 * Entries are looked up by name or by exact type, each unique. addFor prefers a component that an
 * earlier creation added as a requirement, and creates one only when none is left over.
 */
#include "platform/data/component_types.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace kalimba {

namespace {

std::vector<std::unique_ptr<ComponentTypes::Type>>& componentTypeRegistry() {
  static std::vector<std::unique_ptr<ComponentTypes::Type>> types;
  return types;
}

} // namespace

const ComponentTypes::Type* ComponentTypes::find(std::string_view name) {
  for (const auto& t : componentTypeRegistry())
    if (t->name == name)
      return t.get();
  return nullptr;
}

const ComponentTypes::Type* ComponentTypes::find(std::type_index type) {
  for (const auto& t : componentTypeRegistry())
    if (t->type == type)
      return t.get();
  return nullptr;
}

Component& ComponentTypes::addFor(SceneObject& object, const Type& type, Taken& taken) {
  // Each component is looked at once, so a long list loads in linear time.
  const auto scan = [&](const Component* given) {
    for (; taken.scanned_ < object.componentCount(); ++taken.scanned_) {
      Component& c = object.component(taken.scanned_);
      if (&c != given && !c.isDestroyed())
        taken.spare_[std::type_index(typeid(c))].push_back(&c);
    }
  };
  scan(nullptr);
  auto& spare = taken.spare_[type.type];
  while (!spare.empty()) {
    Component* c = spare.front();
    spare.pop_front();
    // A spare may have been destroyed after it was noted, so it is tested again here.
    if (!c->isDestroyed())
      return *c;
  }
  Component& made = type.create(object);
  // Notes what creation added besides the component itself. Were `made` noted too, the next entry
  // of its type would get the same component again.
  scan(&made);
  return made;
}

ComponentTypes::Type& ComponentTypes::addType(Type type) {
  if (find(type.name) || find(type.type))
    throw std::logic_error("component type '" + type.name + "' is registered twice");
  componentTypeRegistry().push_back(std::make_unique<Type>(std::move(type)));
  return *componentTypeRegistry().back();
}

} // namespace kalimba
