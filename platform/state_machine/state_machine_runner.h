#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/state_machine/state_machine.h"

namespace kalimba {

// Binds a scene-object variable of the runner's graph to an object of the scene.
struct ObjectBinding {
  std::string variable;
  Handle<SceneObject> object;
};

// Runs a graph on a scene object: the machine starts in this component's started hook (so every
// object of the scene exists and has been created), and gets frame work while the component is
// enabled. Events come from UI buttons (StateEventButton), from tests and from the host.
class StateMachineRunner : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerPlatformTypes()
  // calls it once.
  static void registerType();

  // Editor data.
  std::shared_ptr<StateGraph> graph;
  std::vector<ObjectBinding> objects;

  // Handles the event now, or once the machine has started.
  void SendEvent(std::string_view event);
  // Delivers the event in the next frame's input phase, as host events are.
  void PostEvent(std::string event);

  // The machine, made on first use; null without a graph.
  StateMachine* machine();

protected:
  void onStarted() override;
  void onFrame() override;

private:
  std::unique_ptr<StateMachine> machine_;
};

// A UI button that sends an event to a runner when clicked.
class StateEventButton : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerPlatformTypes()
  // calls it once.
  static void registerType();

  Handle<StateMachineRunner> runner;
  std::string eventName;

  void onClick() override;
};

} // namespace kalimba
