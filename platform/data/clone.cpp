/*
 * Clones a subtree in two passes. The first builds the objects and their components and records
 * which copy belongs to which original; the second copies the declared fields, sending references
 * through that record. The fields have to wait because one may point at an object or component
 * further down the tree, which has no copy until the first pass ends.
 */
#include "platform/data/clone.h"

#include <map>
#include <vector>

#include "platform/data/component_types.h"
#include "platform/data/data_context.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

// Records original to copy. A target that is not in the maps, null included, comes back unchanged.
class SubtreeMap final : public CloneContext {
public:
  std::map<const SceneObject*, SceneObject*> objects;
  std::map<const Component*, Component*> components;
  struct Pair {
    const Component* from;
    Component* to;
    const ComponentTypes::Type* type;
  };
  std::vector<Pair> pairs;

  SceneObject* remap(SceneObject* target) const override {
    const auto it = objects.find(target);
    return it == objects.end() ? target : it->second;
  }
  Component* remap(Component* target) const override {
    const auto it = components.find(target);
    return it == components.end() ? target : it->second;
  }
};

void copyTransform(const Transform& from, Transform& to) {
  to.setLocalPosition(from.localPosition());
  // Keep the Euler angles the template reads back when they give its rotation exactly.
  const Vector3 euler = from.localEulerAngles();
  if (Quaternion::Euler(euler) == from.localRotation())
    to.setLocalEulerAngles(euler);
  else
    to.setLocalRotation(from.localRotation());
  to.setLocalScale(from.localScale());
}

SceneObject& copyStructure(const SceneObject& from, SceneObject* parent, SubtreeMap& map) {
  SceneObject& to = from.world().createObject(from.name(), parent);
  // Recorded before anything below can throw, so that clone can find the root and destroy a
  // partial copy.
  map.objects[&from] = &to;
  to.setTag(from.tag());
  to.setLayer(from.layer());
  to.setActive(from.activeSelf());
  copyTransform(from.transform(), to.transform());
  // One per object: when creating a component also adds one it requires, the original's own entry
  // for that one takes it instead of adding a second.
  ComponentTypes::Taken taken;
  for (std::size_t i = 0; i < from.componentCount(); ++i) {
    const Component& c = from.component(i);
    if (c.isDestroyed())
      continue;
    const ComponentTypes::Type* type = ComponentTypes::of(c);
    if (!type)
      throw DataError({"", from.name(), ""},
                      std::string("cannot clone a component of unregistered type ") +
                          typeid(c).name());
    Component& made = ComponentTypes::addFor(to, *type, taken);
    made.setEnabled(c.enabled());
    map.components[&c] = &made;
    map.pairs.push_back({&c, &made, type});
  }
  for (std::size_t i = 0; i < from.childCount(); ++i)
    if (!from.child(i)->isDestroyed())
      copyStructure(*from.child(i), &to, map);
  return to;
}

} // namespace

SceneObject& clone(const SceneObject& original, SceneObject* parent) {
  World& world = original.world();
  // Declared outside the try block, so the batch is still open while a failed clone is destroyed.
  World::LoadBatch batch(world);
  SubtreeMap map;
  SceneObject* root = nullptr;
  try {
    root = &copyStructure(original, parent, map);
    // self gives the pointer to the concrete type that the field table works on, which need not
    // equal the Component address.
    for (const auto& p : map.pairs)
      p.type->fields.copy(p.type->self(const_cast<Component&>(*p.from)), p.type->self(*p.to), map);
  } catch (...) {
    // The clone's root is made first, so it exists whenever anything was made.
    if (const auto it = map.objects.find(&original); it != map.objects.end())
      world.destroy(*it->second);
    throw;
  }
  return *root;
}

} // namespace kalimba
