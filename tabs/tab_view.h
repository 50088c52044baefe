#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/vector.h"
#include "platform/render/material_override.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"

namespace kalimba {

class TabsController;

// One travelling marker: moves along a tine towards its end, blinks over the last part of the
// path and, on arrival, vanishes, waits for the user or plays the tine itself. It has no frame work
// of its own: the player advances every active marker once per frame through OnUpdate.
class TabView : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerTabsTypes()
  // calls it once.
  static void registerType();

  static constexpr int kExecutionOrder = 30;

  // Called with the finishing marker each time the marker's object is deactivated.
  using ViewComplete = std::function<void(TabView&)>;

  // The markers of a world active now, in activation order, shared by every player of that
  // world. The links live in the markers themselves, so activating a marker allocates nothing.
  struct ActiveList {
    TabView* first = nullptr;
    TabView* last = nullptr;
    std::size_t count = 0;
  };
  static ActiveList& ActiveTabViews(kalimba::World& world);

  // Editor data.
  Handle<MeshRenderer> renderer;
  float offset = 4;
  float transition = 0.6f;
  float repeats = 0.1f;

  // Run-time state, read and set by the player.
  Handle<SceneObject> startPosition;
  Handle<SceneObject> destination;
  float duration = 0;
  std::int32_t IndexId = 0;
  Handle<TabsController> controller;
  float progress = 0;
  bool InLine = false;

  void StartView(TabsController& player, SceneObject* start, SceneObject* end, float d,
                 std::int32_t tine);
  // Advances the marker by one frame; only the player's marker pass calls it.
  void OnUpdate();
  void SetColor(const MaterialOverride& block, Color color);

  // Completion handlers, named by their owner for removal. Removing one while the handlers run
  // is allowed.
  void AddViewComplete(const void* owner, ViewComplete handler);
  void RemoveViewComplete(const void* owner);
  std::size_t viewCompleteCount() const;

  bool FinalState() const { return progress > transition; }
  // World position of the visible mesh.
  Vector3 World() const;

  float currentTime() const { return currentTime_; }
  float progressTime() const { return progressTime_; }
  Color color() const { return _color; }
  // Counts activations; a marker pass tells a marker restarted meanwhile from the one it saw.
  std::uint64_t activation() const { return activation_; }
  bool listed() const { return listed_; }
  TabView* nextActive() const { return next_; }

protected:
  void onEnabled() override;
  void onDisabled() override;

private:
  struct Handler {
    const void* owner = nullptr;
    ViewComplete call;
  };

  Vector3 Origin() const;
  void link();
  void unlink();

  float currentTime_ = 0;
  float progressTime_ = 0;
  Handle<SceneObject> rendererNode;
  std::vector<Handler> onViewComplete;
  int callingHandlers_ = 0;
  MaterialOverride* _block = nullptr;
  Color _color;
  float _maxLength = 0;

  TabView* prev_ = nullptr;
  TabView* next_ = nullptr;
  bool listed_ = false;
  std::uint64_t activation_ = 0;
};

} // namespace kalimba
