/*
 * Keeps the process-wide list of action types and makes actions from it, either new or as copies
 * of a prototype. It also resolves an action's variable references through its machine, falling
 * back to null, 0 or false.
 */
#include "platform/state_machine/state_action.h"

#include <stdexcept>

#include "platform/state_machine/state_machine.h"

namespace kalimba {

namespace {

// Made on first use, so types can be added during the static initialisation of other files. Types
// are held by pointer and keep their address as the list grows, which matters because find(), of()
// and addType() hand those addresses out.
std::vector<std::unique_ptr<StateActions::Type>>& registry() {
  static std::vector<std::unique_ptr<StateActions::Type>> types;
  return types;
}

} // namespace

SceneObject* StateAction::value(const ObjectVar& v) const {
  const StateMachine::Value* value = machine_ ? machine_->valueAt(v.index()) : nullptr;
  return value ? value->object.get() : nullptr;
}

std::int32_t StateAction::value(const IntVar& v) const {
  return numberOf(v);
}

bool StateAction::value(const BoolVar& v) const {
  return numberOf(v) != 0;
}

std::int32_t StateAction::numberOf(const VariableRef& v) const {
  const StateMachine::Value* value = machine_ ? machine_->valueAt(v.index()) : nullptr;
  return value ? value->number : 0;
}

const StateActions::Type* StateActions::find(std::string_view name) {
  for (const auto& t : registry())
    if (t->name == name)
      return t.get();
  return nullptr;
}

// Matches the exact dynamic type: a class derived from a registered one is not found.
const StateActions::Type* StateActions::of(const StateAction& action) {
  for (const auto& t : registry())
    if (t->type == std::type_index(typeid(action)))
      return t.get();
  return nullptr;
}

std::unique_ptr<StateAction> StateActions::create(const Type& type) {
  auto action = type.make();
  action->onReset();
  return action;
}

// Only declared fields are carried over; other members keep what construction and onReset() gave
// them.
std::unique_ptr<StateAction> StateActions::copy(const StateAction& prototype) {
  const Type* type = of(prototype);
  if (!type)
    throw std::logic_error(std::string("state action type ") + typeid(prototype).name() +
                           " is not registered");
  auto action = create(*type);
  type->fields.copy(type->constSelf(prototype), type->self(*action), CloneContext{});
  return action;
}

StateActions::Type& StateActions::addType(Type type) {
  if (find(type.name))
    throw std::logic_error("state action type '" + type.name + "' is registered twice");
  registry().push_back(std::make_unique<Type>(std::move(type)));
  return *registry().back();
}

} // namespace kalimba
