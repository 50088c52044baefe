#pragma once

#include <cstddef>
#include <string>

namespace kalimba {
class SceneObject;
} // namespace kalimba

namespace kalimba::app {

// Row `k` of a screen's list: the child of `holder` named `prefix` + k. The scene makes the first
// rows; a longer list gets the others as copies of row 0, made inactive and named in turn, for the
// screen to fill (a list in a UiScrollView then scrolls through them). Null when the scene has no
// row 0. Main thread.
SceneObject* listRow(SceneObject& holder, const std::string& prefix, std::size_t k);

} // namespace kalimba::app
