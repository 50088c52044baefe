#include "hosts/app/list_row.h"

#include "platform/data/clone.h"
#include "platform/scene/scene_object.h"

namespace kalimba::app {

SceneObject* listRow(SceneObject& holder, const std::string& prefix, std::size_t k) {
  if (SceneObject* row = holder.findChild(prefix + std::to_string(k)))
    return row;
  SceneObject* model = holder.findChild(prefix + "0");
  if (!model)
    return nullptr;
  // Every row before it first, so the rows stay in order among the holder's children.
  if (k > 1 && !listRow(holder, prefix, k - 1))
    return nullptr;
  SceneObject& row = clone(*model, &holder);
  row.setActive(false);
  row.setName(prefix + std::to_string(k));
  return &row;
}

} // namespace kalimba::app
