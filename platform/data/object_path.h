#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalimba {

class SceneObject;

// A reference to a scene object as a file stores it: the names from a root down, joined by '/',
// each followed by "[i]" where siblings share the name (i counts those siblings from 0).
// '\' escapes a '/', '[' or '\' inside a name.
class ObjectPath {
public:
  struct Segment {
    std::string name;
    std::optional<std::size_t> index;
  };

  // One name as it appears in a path; `index` is written when given.
  static std::string segment(std::string_view name, std::optional<std::size_t> index);
  // The path of `target` from one of `roots`, or nullopt when it lies outside them.
  static std::optional<std::string> of(const SceneObject& target,
                                       std::span<SceneObject* const> roots);
  // Throws std::invalid_argument for a path that is not well formed.
  static std::vector<Segment> parse(std::string_view path);
  // The object at the path, or null with the reason in `why` (no such object, or a name shared
  // by siblings given without an index).
  static SceneObject* resolve(std::string_view path, std::span<SceneObject* const> roots,
                              std::string& why);
  // Among siblings, the index of `o` counting those of its name, when it shares its name.
  static std::optional<std::size_t> duplicateIndex(const SceneObject& o,
                                                   std::span<SceneObject* const> siblings);
};

} // namespace kalimba
