#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/math/color.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {

class NoteController;
class TabView;

// Lights the tine the lesson's next marker heads for, or every tine of a chord, in the active
// model, also while the song waits for the player: the markers of the oldest step still on the
// tines. A lit tine takes `color`; it gets its own colour back once its marker has gone, or when
// this is disabled.
class NextTineLight : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerTabsTypes()
  // calls it once.
  static void registerType();

  static constexpr std::size_t kMostTines = 32;

  // Editor data.
  Color color{1.0f, 0.78f, 0.3f, 1.0f};

  // Inspection for tools and tests.
  bool lit(std::int32_t tine) const;

protected:
  void onAfterFrame() override;
  void onDisabled() override;

private:
  // The frame a marker was first seen in since it last started: the markers of one step start
  // in one frame. Markers are pooled, so a few slots serve a whole lesson.
  struct Seen {
    const TabView* view = nullptr;
    std::uint64_t activation = 0;
    std::uint64_t frame = 0;
  };
  static constexpr std::size_t kMostMarkers = 64;

  std::uint64_t startFrame(const TabView& view);
  void restore();

  std::array<Seen, kMostMarkers> seen_{};
  std::size_t nextSlot_ = 0;
  Handle<NoteController> model_;
  std::array<bool, kMostTines> lit_{};
  std::array<Color, kMostTines> own_{};
};

} // namespace kalimba
