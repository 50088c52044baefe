#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/data_error.h"
#include "platform/state_machine/state_action.h"
#include "platform/state_machine/state_variable.h"

namespace kalimba {

// A transition of a state: the event that takes it and the state it leads to.
struct StateTransition {
  std::string event;
  std::string to;
  int target = -1; // index of `to`, set when the graph is checked
};

// One action of a state as the graph gives it: {"type": "TabsChangeTrack", "fields": {...}}.
// The graph keeps the action made from the file as a prototype; machines run copies.
struct ActionSlot {
  std::shared_ptr<StateAction> prototype;
  DataLocation where;
};

struct StateNode {
  std::string name;
  std::vector<ActionSlot> actions; // run in this order on entry
  std::vector<StateTransition> transitions;
};

// A screen-flow state machine as editor data (asset type "StateGraph"): typed variables, states
// with their actions in order and transitions on named events, and the start state. A graph that
// names a missing state, variable or action type, or a variable of the wrong kind, is refused
// when it loads, naming the file and the field. Shared by every machine that runs it.
class StateGraph {
public:
  // The event a state takes once all its actions have finished.
  static constexpr std::string_view kFinished = "FINISHED";

  std::string start;
  std::vector<StateVariable> variables;
  std::vector<StateNode> states;

  int stateIndex(std::string_view name) const;
  int variableIndex(std::string_view name) const;

  // Resolves every name; throws DataError naming the field of the first fault. Loading runs it;
  // call it again on a graph built or changed in code.
  void check();

  // Declares the asset type, its states and transitions to the asset and record tables;
  // registerPlatformTypes() calls it once.
  static void registerType();
};

} // namespace kalimba
