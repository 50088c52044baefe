// The world: objects and scenes.

#include "platform/scene/world.h"

#include <algorithm>
#include <exception>

namespace kalimba {

SceneObject& World::createObject(std::string name, SceneObject* parent) {
  auto owned = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject& o = *owned;
  if (parent) {
    o.parent_ = parent;
    parent->children_.push_back(std::move(owned));
  } else {
    // A scene being built takes precedence over the active one, so roots created by its build
    // function land in it.
    Scene* s = loading_ ? loading_ : active_;
    o.scene_ = s;
    s->roots_.push_back(std::move(owned));
  }
  // Has to follow the linking above, because the parent's flag is read through parent_.
  refreshActiveInHierarchy(o);
  return o;
}

std::vector<std::unique_ptr<SceneObject>>& World::siblingsOf(SceneObject& o) {
  return o.parent_ ? o.parent_->children_ : o.scene_->roots_;
}

// Passes ownership to the caller: destroyNow discards the result and so frees the subtree,
// keepAcrossScenes stores it elsewhere. parent_ and scene_ are left as they were.
std::unique_ptr<SceneObject> World::detach(SceneObject& o) {
  auto& list = siblingsOf(o);
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == &o) {
      auto owned = std::move(*it);
      list.erase(it);
      return owned;
    }
  }
  return nullptr;
}

Scene& World::loadScene(std::string name, const std::function<void(Scene&)>& build, LoadMode mode) {
  scenes_.push_back(std::make_unique<Scene>(*this, std::move(name)));
  Scene& scene = *scenes_.back();
  // Saved because a build function may itself load a scene.
  Scene* previousLoading = loading_;
  loading_ = &scene;
  // The open batch holds back activation of the new components until the old scenes are unloaded
  // and active_ is set.
  ++batchDepth_;
  try {
    build(scene);
  } catch (...) {
    // Nothing of a half-built scene may run: mark it destroyed before the batch ends.
    loading_ = previousLoading;
    for (auto& r : scene.roots_)
      markDestroyed(*r);
    if (--batchDepth_ == 0)
      endBatch();
    // Searched for afresh, since nested loads or unloads may have shifted its position.
    auto it = std::find_if(scenes_.begin(), scenes_.end(),
                           [&](const auto& s) { return s.get() == &scene; });
    scenes_.erase(it);
    throw;
  }
  loading_ = previousLoading;
  if (mode == LoadMode::Single) {
    // Collected first because unloadScene erases from scenes_, which would break a loop over it.
    std::vector<Scene*> others;
    for (auto& s : scenes_)
      if (s.get() != &scene && s.get() != persistent_)
        others.push_back(s.get());
    for (Scene* s : others)
      unloadScene(*s);
  }
  active_ = &scene;
  if (--batchDepth_ == 0)
    endBatch();
  return scene;
}

void World::unloadScene(Scene& scene) {
  if (&scene == persistent_)
    return;
  // The objects outlive their scene until processDestruction reaches them, so the graveyard takes
  // ownership. scene_ must follow, as siblingsOf uses it to find the list a root is detached from.
  for (auto& r : scene.roots_) {
    markDestroyed(*r);
    r->scene_ = graveyard_.get();
    pending_.push_back(Pending{Handle<SceneObject>(r.get()), {}, -1.0});
    graveyard_->roots_.push_back(std::move(r));
  }
  scene.roots_.clear();
  auto it = std::find_if(scenes_.begin(), scenes_.end(),
                         [&](const auto& s) { return s.get() == &scene; });
  if (active_ == &scene)
    active_ = nullptr;
  std::unique_ptr<Scene> doomed = std::move(*it);
  scenes_.erase(it);
  // createObject needs an active scene. The loop has no break, so the last non-persistent scene
  // wins; if none is left, an empty one is made.
  if (!active_) {
    for (auto& s : scenes_)
      if (s.get() != persistent_)
        active_ = s.get();
    if (!active_) {
      scenes_.push_back(std::make_unique<Scene>(*this, "Main"));
      active_ = scenes_.back().get();
    }
  }
  // During a step the queued objects wait for the step's own destruction pass, so hooks still
  // running do not lose them midway.
  if (!stepping_)
    processDestruction();
}

void World::keepAcrossScenes(SceneObject& object) {
  // Made a root first, because the object is about to join a list of roots.
  if (object.parent_)
    object.setParent(nullptr);
  if (object.scene_ == persistent_)
    return;
  // Must precede the change of scene_, which siblingsOf reads to find the old list.
  auto owned = detach(object);
  object.scene_ = persistent_;
  persistent_->roots_.push_back(std::move(owned));
}

SceneObject* World::find(std::string_view path) const {
  for (const auto& s : scenes_)
    if (SceneObject* o = s->find(path))
      return o;
  return nullptr;
}

World::LoadBatch::LoadBatch(World& world) : world_(&world) {
  ++world_->batchDepth_;
}

// Batches nest by count; activation waits for the outermost one to close.
World::LoadBatch::~LoadBatch() {
  if (--world_->batchDepth_ == 0)
    world_->endBatch();
}

} // namespace kalimba
