#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kalimba {

class SceneObject;
class World;

// A set of root objects loaded and unloaded together.
class Scene {
public:
  Scene(World& world, std::string name) : world_(&world), name_(std::move(name)) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  const std::string& name() const { return name_; }
  World& world() const { return *world_; }
  std::size_t rootCount() const { return roots_.size(); }
  SceneObject* root(std::size_t index) const { return roots_[index].get(); }
  // An object by a path of names from a root ("Kalimba17/tine3"); the first match at each level.
  SceneObject* find(std::string_view path) const;

private:
  friend class World;
  friend class SceneObject;

  World* world_;
  std::string name_;
  std::vector<std::unique_ptr<SceneObject>> roots_;
};

} // namespace kalimba
