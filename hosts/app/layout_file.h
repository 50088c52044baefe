#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/ui_layout.h"

namespace kalimba {
class World;
}

namespace kalimba::app {

// What a user sees of the app in one frame, as JSON for tests and automation tools: the window,
// the screen shown, the UI's elements, the meshes drawn over the tines on purpose (kind
// "overlay": hint numbers and letters, markers; never interactive) and the playing model's
// tines, in window pixels from the top left:
//   {"window": {"width": W, "height": H}, "screen": NAME,
//    "elements": [{"name", "kind", "rect": [x, y, w, h], "text", "textRect", "interactive"}...],
//    "tines": [{"tab": N, "rect": [x, y, w, h]}, ...]}
class LayoutFile {
public:
  // The JSON of a frame whose screen is `width` x `height` pixels.
  static std::string json(World& world, int width, int height, const std::string& screen,
                          const std::vector<UiLayoutElement>& elements);
  // Writes it; throws std::runtime_error naming the file when it cannot.
  static void write(const std::filesystem::path& file, const std::string& json);
};

} // namespace kalimba::app
