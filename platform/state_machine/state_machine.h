#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event.h"
#include "platform/scene/handle.h"
#include "platform/state_machine/state_graph.h"

namespace kalimba {

class SceneObject;
class World;

// One running copy of a graph: the current state, the variables' values and actions of its own.
// Main thread only.
class StateMachine {
public:
  struct Value {
    Handle<SceneObject> object; // scene-object variables
    std::int32_t number = 0;    // integer, boolean and enumeration variables
  };

  StateMachine(std::shared_ptr<const StateGraph> graph, World& world, std::string name);
  ~StateMachine();
  StateMachine(const StateMachine&) = delete;
  StateMachine& operator=(const StateMachine&) = delete;

  const StateGraph& graph() const { return *graph_; }
  World& world() const { return *world_; }
  const std::string& name() const { return name_; }

  // Initialises every action, enters the start state and then handles, in order, the events that
  // were sent before. Does nothing the second time.
  void start();
  bool started() const { return started_; }

  // Takes the current state's transition on `event`, if it has one (else the event is ignored).
  // Before the machine starts, events wait for it; one sent while a state is being entered is
  // handled once that entry is done.
  void send(std::string_view event);

  // Frame work: actions of the current state that have not finished get onFrame; a state whose
  // actions have all finished then takes its "FINISHED" transition. At most one such transition a
  // frame, so a ring of states that finish at once cannot hold up the frame.
  void update();

  // The current state, or empty before the start.
  const std::string& currentState() const;
  int currentIndex() const { return current_; }
  // Raised with the state's name each time a state is entered (before its actions run).
  Event<const std::string&> stateEntered;

  // Variables by name; each returns false (and changes nothing) for a name that is not a variable
  // of that kind.
  bool setObject(std::string_view name, SceneObject* object);
  bool setInteger(std::string_view name, std::int32_t value);
  bool setBoolean(std::string_view name, bool value);
  bool setEnumeration(std::string_view name, std::int32_t value);
  SceneObject* object(std::string_view name) const;
  std::int32_t integer(std::string_view name) const; // also booleans and enumerations
  const Value* valueAt(int index) const;

  // The actions of a state, in order.
  const std::vector<std::unique_ptr<StateAction>>& actionsOf(int state) const {
    return actions_[static_cast<std::size_t>(state)];
  }

private:
  Value* find(std::string_view name, VariableKind kind);
  void handle(std::string_view event);
  void enter(int state);
  void drain();

  std::shared_ptr<const StateGraph> graph_;
  World* world_;
  std::string name_;
  std::vector<Value> values_;
  std::vector<std::vector<std::unique_ptr<StateAction>>> actions_;
  int current_ = -1;
  bool started_ = false;
  bool busy_ = false;
  std::deque<std::string> pending_;
};

} // namespace kalimba
