/*
 * Runs a graph by keeping the index of the current state and giving that state's actions their
 * turns. Named events pass through a queue: send() appends, drain() takes them out one by one, and
 * handle() turns a match into enter(), which swaps the state. busy_ is set while start(), handle()
 * or update() runs actions, so an event sent from inside an action waits instead of changing the
 * state under the loop.
 */
#include "platform/state_machine/state_machine.h"

#include "platform/scene/scene_object.h"

namespace kalimba {

StateMachine::StateMachine(std::shared_ptr<const StateGraph> graph, World& world, std::string name)
    : graph_(std::move(graph)), world_(&world), name_(std::move(name)) {
  // Values sit at the same index as their variables in the graph, so one index serves both.
  values_.resize(graph_->variables.size());
  for (std::size_t i = 0; i < values_.size(); ++i)
    values_[i].number = graph_->variables[i].value;
  actions_.resize(graph_->states.size());
  for (std::size_t s = 0; s < graph_->states.size(); ++s) {
    for (const ActionSlot& slot : graph_->states[s].actions) {
      auto action = StateActions::copy(*slot.prototype);
      // The copy points back at this machine, so the machine must stay at one address.
      action->machine_ = this;
      actions_[s].push_back(std::move(action));
    }
  }
}

StateMachine::~StateMachine() = default;

void StateMachine::start() {
  if (started_)
    return;
  started_ = true;
  // Events sent from onInit or from the first onEnter join the queue behind those sent before the
  // start.
  busy_ = true;
  for (auto& state : actions_)
    for (auto& action : state)
      action->onInit();
  enter(graph_->stateIndex(graph_->start));
  busy_ = false;
  drain();
}

void StateMachine::send(std::string_view event) {
  pending_.emplace_back(event);
  drain();
}

void StateMachine::drain() {
  while (started_ && !busy_ && !pending_.empty()) {
    const std::string event = std::move(pending_.front());
    pending_.pop_front();
    handle(event);
  }
}

void StateMachine::handle(std::string_view event) {
  if (current_ < 0)
    return;
  // The first match wins. A transition back to the same state runs onExit and onEnter again.
  for (const StateTransition& t : graph_->states[static_cast<std::size_t>(current_)].transitions) {
    if (t.event == event) {
      busy_ = true;
      enter(t.target);
      busy_ = false;
      return;
    }
  }
}

void StateMachine::enter(int state) {
  if (state < 0)
    return;
  if (current_ >= 0)
    for (auto& action : actions_[static_cast<std::size_t>(current_)])
      action->onExit();
  current_ = state;
  auto& actions = actions_[static_cast<std::size_t>(state)];
  // Marks from an earlier visit are cleared before any onEnter runs, so an action that finishes in
  // onEnter stays finished.
  for (auto& action : actions)
    action->finished_ = false;
  stateEntered.raise(graph_->states[static_cast<std::size_t>(state)].name);
  for (auto& action : actions)
    action->onEnter();
}

void StateMachine::update() {
  if (!started_ || current_ < 0 || busy_)
    return;
  busy_ = true;
  // With no actions this stays true, so such a state can move on at its first update. finished()
  // is asked again after onFrame, so an action that ends in this frame counts at once.
  bool done = true;
  for (auto& action : actions_[static_cast<std::size_t>(current_)]) {
    if (!action->finished())
      action->onFrame();
    done = done && action->finished();
  }
  if (done) {
    for (const StateTransition& t :
         graph_->states[static_cast<std::size_t>(current_)].transitions) {
      // Entered directly rather than queued: events sent by this frame's onFrame calls are handled
      // afterwards, against the new state.
      if (t.event == StateGraph::kFinished) {
        enter(t.target);
        break;
      }
    }
  }
  busy_ = false;
  drain();
}

const std::string& StateMachine::currentState() const {
  static const std::string none;
  return current_ < 0 ? none : graph_->states[static_cast<std::size_t>(current_)].name;
}

StateMachine::Value* StateMachine::find(std::string_view name, VariableKind kind) {
  const int i = graph_->variableIndex(name);
  if (i < 0 || graph_->variables[static_cast<std::size_t>(i)].kind != kind)
    return nullptr;
  return &values_[static_cast<std::size_t>(i)];
}

bool StateMachine::setObject(std::string_view name, SceneObject* object) {
  Value* v = find(name, VariableKind::Object);
  if (v)
    v->object = object;
  return v != nullptr;
}

bool StateMachine::setInteger(std::string_view name, std::int32_t value) {
  Value* v = find(name, VariableKind::Integer);
  if (v)
    v->number = value;
  return v != nullptr;
}

bool StateMachine::setBoolean(std::string_view name, bool value) {
  Value* v = find(name, VariableKind::Boolean);
  if (v)
    v->number = value ? 1 : 0;
  return v != nullptr;
}

bool StateMachine::setEnumeration(std::string_view name, std::int32_t value) {
  Value* v = find(name, VariableKind::Enumeration);
  if (v)
    v->number = value;
  return v != nullptr;
}

SceneObject* StateMachine::object(std::string_view name) const {
  const int i = graph_->variableIndex(name);
  return i < 0 ? nullptr : values_[static_cast<std::size_t>(i)].object.get();
}

std::int32_t StateMachine::integer(std::string_view name) const {
  const int i = graph_->variableIndex(name);
  return i < 0 ? 0 : values_[static_cast<std::size_t>(i)].number;
}

// A VariableRef that is not resolved has index -1, which gives null here.
const StateMachine::Value* StateMachine::valueAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= values_.size())
    return nullptr;
  return &values_[static_cast<std::size_t>(index)];
}

} // namespace kalimba
