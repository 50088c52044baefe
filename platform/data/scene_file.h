#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/world.h"

namespace kalimba {

class Assets;

// Objects nested deeper than this in a file are refused: loading, activation and destruction
// descend the tree recursively, and no real scene comes close.
inline constexpr int kMaxObjectDepth = 200;

// Scene files: {"objects": [...]}, each object with its name, tag, layer, active flag, local
// position, Euler angles and scale, its components (type, enabled flag, declared fields) and its
// children. References are object paths (ObjectPath) from the file's roots; assets are paths
// relative to the content folder. Errors are DataError naming the file, object path and field.
// Main thread only.
class SceneFile {
public:
  // Builds the objects of a file (path relative to the assets' content folder) as roots of the
  // scene being loaded (else of the active scene), or as children of `parent`. Their hooks run
  // together when the outermost load batch ends. On an error nothing built is left alive.
  static std::vector<SceneObject*> read(World& world, Assets& assets, const std::string& path,
                                        SceneObject* parent = nullptr);
  // The same from text; `name` is how errors call the file.
  static std::vector<SceneObject*> readText(World& world, Assets& assets, std::string_view text,
                                            const std::string& name, SceneObject* parent = nullptr);
  // Loads a file as a new scene named after its path.
  static Scene& load(World& world, Assets& assets, const std::string& path,
                     LoadMode mode = LoadMode::Single);

  // The file text for these roots and everything below them; references must stay inside them.
  static std::string write(std::span<SceneObject* const> roots, const Assets& assets,
                           const std::string& name);
  static std::string write(const Scene& scene, const Assets& assets, const std::string& name);
  // Writes a scene to a file, atomically.
  static void save(const Scene& scene, const Assets& assets, const std::filesystem::path& file);
};

} // namespace kalimba
