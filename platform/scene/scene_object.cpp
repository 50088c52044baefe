/*
 * Keeps the ownership tree of objects and components, storing each change of parent, active flag
 * or component list before handing it to the world, which carries out its effect on activation.
 */
#include "platform/scene/scene_object.h"

#include <algorithm>

#include "platform/scene/world.h"

namespace kalimba {

SceneObject::SceneObject(World& world, std::string name)
    : world_(&world), name_(std::move(name)), transform_(*this) {}

// Children go before components so that no component outlives the object it sits on.
SceneObject::~SceneObject() {
  // Left to implicit member destruction, components_ would go first, being declared last.
  children_.clear();
  components_.clear();
}

void SceneObject::setActive(bool active) {
  if (activeSelf_ == active)
    return;
  bool was = activeInHierarchy_;
  activeSelf_ = active;
  world_->objectActiveChanged(*this, was);
}

SceneObject* SceneObject::findChild(std::string_view name) const {
  for (const auto& c : children_)
    if (c->name_ == name && !c->destroyed_)
      return c.get();
  return nullptr;
}

Scene* SceneObject::scene() const {
  const SceneObject* o = this;
  while (o->parent_)
    o = o->parent_;
  return o->scene_;
}

bool SceneObject::isChildOf(const SceneObject& ancestor) const {
  for (const SceneObject* p = parent_; p; p = p->parent_)
    if (p == &ancestor)
      return true;
  return false;
}

void SceneObject::setParent(SceneObject* parent, bool worldPositionStays) {
  // Moving an object under its own descendant would close a loop in the parent chain, so the call
  // does nothing.
  if (parent == parent_ || parent == this || (parent && parent->isChildOf(*this)))
    return;
  // Read before detaching, since the world pose and the scene both come from the old parent chain.
  Vector3 pos = transform_.position();
  Quaternion rot = transform_.rotation();
  Vector3 scale = transform_.lossyScale();
  Scene* scene = this->scene();
  bool was = activeInHierarchy_;

  auto self = world_->detach(*this);
  if (parent) {
    parent_ = parent;
    scene_ = nullptr;
    parent->children_.push_back(std::move(self));
  } else {
    parent_ = nullptr;
    scene_ = scene;
    scene->roots_.push_back(std::move(self));
  }
  if (worldPositionStays) {
    transform_.setPosition(pos);
    transform_.setRotation(rot);
    Vector3 parentScale = parent ? parent->transform_.lossyScale() : Vector3::one();
    // World scale 6 under parent scale 2 gives local 3; a parent scale of 0 keeps 6 instead of
    // dividing by zero.
    auto safe = [](float a, float b) { return b != 0.0f ? a / b : a; };
    transform_.setLocalScale(
        {safe(scale.x, parentScale.x), safe(scale.y, parentScale.y), safe(scale.z, parentScale.z)});
  }
  world_->objectActiveChanged(*this, was);
}

void SceneObject::attach(std::unique_ptr<Component> component, int executionOrder) {
  // Taken before the move below empties the pointer; the component itself keeps its address.
  Component& c = *component;
  c.object_ = this;
  c.order_ = executionOrder;
  components_.push_back(std::move(component));
  world_->attached(c);
}

} // namespace kalimba
