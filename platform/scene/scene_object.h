#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/transform.h"

namespace kalimba {

class Scene;
class World;

// A node of the scene graph: name, tag, layer, its own active flag, a transform, ordered children
// (owned) and components (owned). Created and destroyed through its World.
class SceneObject : public Trackable {
public:
  SceneObject(World& world, std::string name);
  ~SceneObject() override;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void setLayer(int layer) { layer_ = layer; }

  bool activeSelf() const { return activeSelf_; }
  // Active itself and every parent active.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Runs the enabled or disabled hooks of every component whose state changes, before returning.
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  SceneObject* parent() const { return parent_; }
  std::size_t childCount() const { return children_.size(); }
  SceneObject* child(std::size_t index) const { return children_[index].get(); }
  // The first direct child of that name, or null.
  SceneObject* findChild(std::string_view name) const;
  // Moves this object under `parent` (null: a root of its scene), appended as the last child.
  void setParent(SceneObject* parent, bool worldPositionStays = true);
  bool isChildOf(const SceneObject& ancestor) const;

  World& world() const { return *world_; }
  Scene* scene() const;
  // Destruction was requested; the object is freed at the end of the frame.
  bool isDestroyed() const { return destroyed_; }

  // Adds a component of type T, after any it requires that are missing. On an active object its
  // created and enabled hooks run before this returns (unless a load batch is open).
  template <class T, class... Args> T& addComponent(Args&&... args);

  template <class T> T* getComponent() const;
  template <class T> void getComponents(std::vector<T*>& out) const;
  // Depth first in hierarchy order, this object included. Inactive objects are skipped unless
  // includeInactive is set.
  template <class T> T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  // This object, then each parent in turn.
  template <class T> T* getComponentInParent(bool includeInactive = false) const;

  std::size_t componentCount() const { return components_.size(); }
  Component& component(std::size_t index) const { return *components_[index]; }

private:
  friend class World;
  friend class Scene;

  template <class... Ts> void addRequired(Requires<Ts...>*);
  void attach(std::unique_ptr<Component> component, int executionOrder);
  template <class T> static T* findInSubtree(const SceneObject& o, bool includeInactive);
  template <class T>
  static void collectInSubtree(const SceneObject& o, std::vector<T*>& out, bool includeInactive);

  World* world_;
  Scene* scene_ = nullptr; // set on roots only
  SceneObject* parent_ = nullptr;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
  Transform transform_;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class... Ts> void SceneObject::addRequired(Requires<Ts...>*) {
  ((getComponent<Ts>() ? void() : void(addComponent<Ts>())), ...);
}

template <class T, class... Args> T& SceneObject::addComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>);
  if constexpr (requires { typename T::RequiredComponents; })
    addRequired(static_cast<typename T::RequiredComponents*>(nullptr));
  auto owned = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *owned;
  attach(std::move(owned), executionOrderOf<T>());
  return ref;
}

template <class T> T* SceneObject::getComponent() const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroyed())
      return t;
  return nullptr;
}

template <class T> void SceneObject::getComponents(std::vector<T*>& out) const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroyed())
      out.push_back(t);
}

template <class T> T* SceneObject::findInSubtree(const SceneObject& o, bool includeInactive) {
  if (!includeInactive && !o.activeInHierarchy_)
    return nullptr;
  if (T* t = o.getComponent<T>())
    return t;
  for (const auto& c : o.children_)
    if (T* t = findInSubtree<T>(*c, includeInactive))
      return t;
  return nullptr;
}

template <class T>
void SceneObject::collectInSubtree(const SceneObject& o, std::vector<T*>& out,
                                   bool includeInactive) {
  if (!includeInactive && !o.activeInHierarchy_)
    return;
  o.getComponents<T>(out);
  for (const auto& c : o.children_)
    collectInSubtree<T>(*c, out, includeInactive);
}

template <class T> T* SceneObject::getComponentInChildren(bool includeInactive) const {
  return findInSubtree<T>(*this, includeInactive);
}

template <class T>
void SceneObject::getComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  collectInSubtree<T>(*this, out, includeInactive);
}

template <class T> T* SceneObject::getComponentInParent(bool includeInactive) const {
  for (const SceneObject* o = this; o; o = o->parent_) {
    if (!includeInactive && !o->activeInHierarchy_)
      continue;
    if (T* t = o->getComponent<T>())
      return t;
  }
  return nullptr;
}

} // namespace kalimba
