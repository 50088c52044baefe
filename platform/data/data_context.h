#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

namespace kalimba {

class Component;
class DataNode;
class DataOut;
class SceneObject;

// A reference to a component as a file stores it: the path of its object, its type name and,
// where the object has several components of that type, which one.
struct ComponentPath {
  std::string object;
  std::string type;
  int index = 0;
};

// What reading needs beyond the JSON: where it is (for messages) and how references resolve.
// The defaults refuse references, as an asset file holds none to scene objects.
class ReadContext {
public:
  explicit ReadContext(std::string file_) : file(std::move(file_)) {}
  virtual ~ReadContext() = default;

  std::string file;
  // The path of the object being read, for messages.
  std::string object;
  // The same, for a reader that builds it only when a message needs it.
  virtual std::string objectPath() const { return object; }

  // Each throws DataError through `at` when the target does not exist.
  virtual SceneObject& resolveObject(const DataNode& at, std::string_view path);
  virtual Component& resolveComponent(const DataNode& at, const ComponentPath& ref);
  virtual std::shared_ptr<void> loadAsset(const DataNode& at, std::type_index type,
                                          const std::string& path);
};

// What writing needs: the paths of referenced objects, components and assets.
class WriteContext {
public:
  explicit WriteContext(std::string file_) : file(std::move(file_)) {}
  virtual ~WriteContext() = default;

  std::string file;
  std::string object;

  // Each throws DataError through `at` when the target cannot be written as a reference.
  virtual std::string objectPath(const DataOut& at, const SceneObject& target);
  virtual ComponentPath componentPath(const DataOut& at, const Component& target);
  virtual std::string assetPath(const DataOut& at, std::type_index type, const void* asset);
};

// Cloning maps references into the template's subtree onto the clone; others are kept.
class CloneContext {
public:
  virtual ~CloneContext() = default;
  virtual SceneObject* remap(SceneObject* target) const { return target; }
  virtual Component* remap(Component* target) const { return target; }
};

} // namespace kalimba
