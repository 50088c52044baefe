/*
 * Resolves a slash-separated path by matching its first name against the scene's roots and then
 * descending one child per name.
 */
#include "platform/scene/scene.h"

#include "platform/scene/scene_object.h"

namespace kalimba {

// Defined here because destroying roots_ needs the complete SceneObject type, which the header
// only forward-declares.
Scene::~Scene() = default;

SceneObject* Scene::find(std::string_view path) const {
  std::string_view first = path.substr(0, path.find('/'));
  std::string_view rest = first.size() < path.size() ? path.substr(first.size() + 1) : "";
  for (const auto& r : roots_) {
    if (r->name() != first || r->isDestroyed())
      continue;
    SceneObject* o = r.get();
    while (o && !rest.empty()) {
      std::string_view part = rest.substr(0, rest.find('/'));
      rest = part.size() < rest.size() ? rest.substr(part.size() + 1) : "";
      o = o->findChild(part);
    }
    if (o)
      return o;
  }
  return nullptr;
}

} // namespace kalimba
