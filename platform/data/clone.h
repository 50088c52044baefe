#pragma once

#include "platform/scene/scene_object.h"

namespace kalimba {

// Copies a template's subtree: names, tags, layers, active flags, local transforms and every
// component with its declared fields (the ComponentTypes tables). References into the subtree
// point at the clone's own objects and components; references outside it are kept; state no
// table declares starts from the constructor's defaults. The clone becomes a child of `parent`
// (null: a root of the scene being loaded, else of the active scene); its hooks run once it is
// complete, as for a scene load. Throws DataError for a component of an unregistered type.
// Main thread only.
SceneObject& clone(const SceneObject& original, SceneObject* parent = nullptr);

} // namespace kalimba
