#pragma once

namespace kalimba {

// The "strike line" mesh of the lesson, registered by registerTabsTypes(): on a child of a
// model, a thin bright band across the model's tines through the points where the lesson's
// markers arrive, so a player sees where and when a marker is to be struck.
void registerStrikeLineMesh();

} // namespace kalimba
