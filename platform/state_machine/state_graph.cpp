/*
 * Reads, writes and copies the actions of a state graph, and checks a graph as a whole. Reading
 * finds an action's type by name and fills a fresh prototype from the data. check() then turns
 * names into indexes: the target state of each transition and the variable references of each
 * action. It throws DataError at the first fault, by which time earlier indexes are already
 * written, so a graph that failed is only partly resolved.
 */
#include "platform/state_machine/state_graph.h"

#include <set>

#include "platform/data/asset_types.h"
#include "platform/data/field_traits.h"
#include "platform/data/record_types.h"

namespace kalimba {

// An action as {"type": name, "fields": {...}}: the fields are the action type's own parameters.
template <> struct FieldTraits<ActionSlot> {
  static void read(const DataNode& node, ActionSlot& slot) {
    node.onlyMembers({"type", "fields"});
    const DataNode typeNode = node.member("type");
    const std::string name = typeNode.asString();
    const StateActions::Type* type = StateActions::find(name);
    if (!type)
      typeNode.fail("unknown state action type \"" + name + "\"");
    // create() has already run onReset(), so an action without "fields" keeps its type's defaults.
    std::shared_ptr<StateAction> action = StateActions::create(*type);
    // Kept so that check() can point at the action's place in the data.
    slot.where = node.where();
    if (node.has("fields"))
      type->fields.read(node.member("fields"), type->self(*action), name);
    slot.prototype = std::move(action);
  }
  static void write(DataOut& out, const ActionSlot& slot) {
    out.setEmptyObject();
    const StateActions::Type* type = slot.prototype ? StateActions::of(*slot.prototype) : nullptr;
    if (!type)
      out.fail("an action of an unregistered type cannot be written");
    out.member("type").setString(type->name);
    DataOut fields = out.member("fields");
    type->fields.write(fields, type->constSelf(*slot.prototype));
  }
  static void copy(const ActionSlot& from, ActionSlot& to, const CloneContext&) {
    to.where = from.where;
    // The copy gets a prototype of its own: check() writes variable indexes into prototypes, so a
    // shared one would carry one graph's indexes into the other.
    to.prototype = from.prototype ? StateActions::copy(*from.prototype) : nullptr;
  }
};

int StateGraph::stateIndex(std::string_view name) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name)
      return static_cast<int>(i);
  return -1;
}

int StateGraph::variableIndex(std::string_view name) const {
  for (std::size_t i = 0; i < variables.size(); ++i)
    if (variables[i].name == name)
      return static_cast<int>(i);
  return -1;
}

namespace {

// The location names no file or object, only the field, as in StateGraph.states[2].name.
[[noreturn]] void refuse(const std::string& field, const std::string& what) {
  throw DataError({"", "", "StateGraph." + field}, what);
}

std::string at(std::size_t i) {
  std::string out = "[";
  out += std::to_string(i);
  out += ']';
  return out;
}

} // namespace

void StateGraph::check() {
  std::set<std::string, std::less<>> names;
  for (std::size_t i = 0; i < variables.size(); ++i)
    if (!names.insert(variables[i].name).second)
      refuse("variables" + at(i) + ".name",
             "the variable \"" + variables[i].name + "\" is declared twice");

  if (states.empty())
    refuse("states", "a graph needs at least one state");
  // Variables and states are named apart, so a state may share a variable's name.
  names.clear();
  for (std::size_t i = 0; i < states.size(); ++i) {
    const StateNode& s = states[i];
    const std::string place = "states" + at(i);
    if (s.name.empty())
      refuse(place + ".name", "a state needs a name");
    if (!names.insert(s.name).second)
      refuse(place + ".name", "the state \"" + s.name + "\" is declared twice");
  }
  if (stateIndex(start) < 0)
    refuse("start", "names no state of the graph: \"" + start + "\"");

  // A second pass, since a transition may lead to a state declared after its own.
  for (std::size_t i = 0; i < states.size(); ++i) {
    StateNode& s = states[i];
    // One set per state: two states may each have a transition on the same event, but one state
    // may not have two.
    std::set<std::string, std::less<>> events;
    for (std::size_t t = 0; t < s.transitions.size(); ++t) {
      StateTransition& tr = s.transitions[t];
      const std::string place = "states" + at(i) + ".transitions" + at(t);
      if (tr.event.empty())
        refuse(place + ".event", "a transition needs an event");
      if (!events.insert(tr.event).second)
        refuse(place + ".event",
               "the state \"" + s.name + "\" already has a transition on \"" + tr.event + "\"");
      // The index is a position in states, so reordering or removing states calls for another
      // check().
      tr.target = stateIndex(tr.to);
      if (tr.target < 0)
        refuse(place + ".to", "names no state of the graph: \"" + tr.to + "\"");
    }
    for (std::size_t a = 0; a < s.actions.size(); ++a) {
      ActionSlot& slot = s.actions[a];
      const std::string place = "states" + at(i) + ".actions" + at(a);
      if (!slot.prototype)
        refuse(place, "the action is missing");
      const StateActions::Type* type = StateActions::of(*slot.prototype);
      if (!type)
        refuse(place, "the action's type is not registered");
      for (const auto& field : type->variables) {
        VariableRef& ref = field.ref(*slot.prototype);
        // A reference without a place of its own is located through its slot, and failing that by
        // position: state 0, action 1, field target gives
        // StateGraph.states[0].actions[1].fields.target.
        DataLocation where = ref.where();
        if (where.field.empty())
          where = {slot.where.file, slot.where.object,
                   (slot.where.field.empty() ? "StateGraph." + place : slot.where.field) +
                       ".fields." + field.name};
        if (ref.name().empty())
          throw DataError(where, type->name + " needs a " + variableKindName(field.kind) +
                                     " variable here");
        const int index = variableIndex(ref.name());
        if (index < 0)
          throw DataError(where, "the graph has no variable \"" + ref.name() + "\"");
        // The kinds must agree because a machine's value has separate object and number parts: an
        // IntVar bound to an object variable would read the wrong part.
        const VariableKind kind = variables[static_cast<std::size_t>(index)].kind;
        if (kind != field.kind)
          throw DataError(where, "\"" + ref.name() + "\" is " + variableKindName(kind) +
                                     " variable; the field needs " + variableKindName(field.kind) +
                                     " one");
        // StateAction::value() looks up the machine's values by this index, so the variables must
        // keep their order after the check.
        ref.index_ = index;
      }
    }
  }
}

void StateGraph::registerType() {
  // The transition's target is not declared as a field: the data holds only the name in "to", and
  // check() works the index out from it.
  RecordTypes::add<StateTransition>("StateTransition")
      .field("event", &StateTransition::event)
      .field("to", &StateTransition::to);
  RecordTypes::add<StateNode>("StateNode")
      .field("name", &StateNode::name)
      .field("actions", &StateNode::actions)
      .field("transitions", &StateNode::transitions);
  AssetTypes::add<StateGraph>("StateGraph", [](StateGraph& g) { g.check(); })
      .field("start", &StateGraph::start)
      .field("variables", &StateGraph::variables)
      .field("states", &StateGraph::states);
}

} // namespace kalimba
