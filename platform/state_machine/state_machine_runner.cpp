/*
 * Ties a state machine to a scene object: the machine is made on first use, gets its object
 * variables from the component's bindings, then starts and is updated every frame the component
 * gets. Events arrive through SendEvent, straight from code or a button's click, or later by way
 * of the world's host events.
 */
#include "platform/state_machine/state_machine_runner.h"

#include "platform/core/log.h"
#include "platform/data/component_types.h"
#include "platform/data/record_types.h"
#include "platform/scene/world.h"

namespace kalimba {

// A machine keeps the graph it was made with; setting `graph` afterwards does not replace it.
StateMachine* StateMachineRunner::machine() {
  if (!machine_ && graph)
    machine_ = std::make_unique<StateMachine>(graph, world(), object().name());
  return machine_.get();
}

void StateMachineRunner::SendEvent(std::string_view event) {
  if (StateMachine* m = machine())
    m->send(event);
  else
    Log::error("state machine on '" + object().name() + "' has no graph; event \"" +
               std::string(event) + "\" dropped");
}

void StateMachineRunner::PostEvent(std::string event) {
  // The closure holds a handle and its own copy of the text, because the component may be gone
  // when the event is delivered.
  world().postHostEvent([self = Handle<StateMachineRunner>(this), event = std::move(event)] {
    if (self)
      self->SendEvent(event);
  });
}

void StateMachineRunner::onStarted() {
  StateMachine* m = machine();
  if (!m) {
    Log::error("state machine on '" + object().name() + "' has no graph");
    return;
  }
  // Bound before the start so that onInit and the first onEnter already find their objects. A
  // binding that fails is logged and the machine still starts.
  for (const ObjectBinding& b : objects)
    if (!m->setObject(b.variable, b.object.get()))
      Log::error("state machine on '" + object().name() +
                 "': the graph has no scene-object "
                 "variable \"" +
                 b.variable + "\"");
  m->start();
}

void StateMachineRunner::onFrame() {
  if (machine_)
    machine_->update();
}

void StateEventButton::onClick() {
  if (StateMachineRunner* r = runner.get())
    r->SendEvent(eventName);
}

void StateMachineRunner::registerType() {
  RecordTypes::add<ObjectBinding>("ObjectBinding")
      .field("variable", &ObjectBinding::variable)
      .field("object", &ObjectBinding::object);
  ComponentTypes::add<StateMachineRunner>("StateMachineRunner")
      .field("graph", &StateMachineRunner::graph)
      .field("objects", &StateMachineRunner::objects);
}

void StateEventButton::registerType() {
  ComponentTypes::add<StateEventButton>("StateEventButton")
      .field("runner", &StateEventButton::runner)
      .field("eventName", &StateEventButton::eventName);
}

} // namespace kalimba
