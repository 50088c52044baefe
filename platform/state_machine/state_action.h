#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/data/field_table.h"
#include "platform/data/field_traits.h"
#include "platform/state_machine/state_variable.h"

namespace kalimba {

class SceneObject;
class StateMachine;
class World;

// One step of work a state does. A graph names actions by their registered type and gives their
// parameters; every machine that runs the graph gets actions of its own. All hooks run on the main
// thread.
class StateAction {
public:
  StateAction() = default;
  StateAction(const StateAction&) = delete;
  StateAction& operator=(const StateAction&) = delete;
  virtual ~StateAction() = default;

  // Once, when its machine starts, before the start state is entered. Variables hold their
  // starting values and the runner's objects here.
  virtual void onInit() {}
  // When the action is made new (the editor's reset), before the graph's parameters are applied:
  // sets the parameters to their defaults.
  virtual void onReset() {}
  // Each time its state is entered, after the actions before it in the state.
  virtual void onEnter() {}
  // Once per frame of the runner while its state is current and it has not finished.
  virtual void onFrame() {}
  // When its state is left.
  virtual void onExit() {}

  // Says this action's work in the current state is done; a state whose actions have all finished
  // takes its "FINISHED" transition.
  void finish() { finished_ = true; }
  bool finished() const { return finished_; }

  // Null for an action made outside a machine.
  StateMachine* machine() const { return machine_; }

protected:
  // The current value of a variable of the machine (empty, 0 or false without one).
  SceneObject* value(const ObjectVar& v) const;
  std::int32_t value(const IntVar& v) const;
  bool value(const BoolVar& v) const;
  template <class E> E value(const EnumVar<E>& v) const { return static_cast<E>(numberOf(v)); }

private:
  friend class StateMachine;
  std::int32_t numberOf(const VariableRef& v) const;
  StateMachine* machine_ = nullptr;
  bool finished_ = false;
};

// The action types a graph may name. Each declares its parameters once, with `field`; a member
// that is a variable reference (ObjectVar, IntVar, BoolVar, EnumVar) names a variable and must be
// given:
//   StateActions::add<TabsChangeTrack>("TabsChangeTrack")
//       .field("target", &TabsChangeTrack::target)
//       .field("trackId", &TabsChangeTrack::trackId);
class StateActions {
public:
  struct VariableField {
    std::string name;
    VariableKind kind;
    VariableRef& (*refThunk)(const FieldTable::Access&, StateAction&);
    FieldTable::Access access;

    VariableRef& ref(StateAction& action) const { return refThunk(access, action); }
  };
  struct Type {
    std::string name;
    std::type_index type;
    std::unique_ptr<StateAction> (*make)();
    void* (*self)(StateAction&);
    const void* (*constSelf)(const StateAction&);
    FieldTable fields;
    std::vector<VariableField> variables;
  };

  template <class T> class Builder {
  public:
    explicit Builder(Type& type) : type_(&type), fields_(type.fields) {}
    template <class M, class Owner> Builder& field(std::string_view name, M Owner::*member) {
      if constexpr (std::is_base_of_v<VariableRef, M>) {
        M T::*pointer = member;
        type_->variables.push_back(
            {std::string(name), M::kKind, &variable<M>, FieldTable::Access::of(pointer)});
      }
      fields_.field(name, member);
      return *this;
    }

  private:
    template <class M> static VariableRef& variable(const FieldTable::Access& a, StateAction& s) {
      return static_cast<T&>(s).*a.get<M T::*>();
    }

    Type* type_;
    FieldTableBuilder<T> fields_;
  };

  template <class T> static Builder<T> add(std::string name) {
    static_assert(std::is_base_of_v<StateAction, T>);
    return Builder<T>(
        addType(Type{std::move(name),
                     typeid(T),
                     []() -> std::unique_ptr<StateAction> { return std::make_unique<T>(); },
                     [](StateAction& a) -> void* { return static_cast<T*>(&a); },
                     [](const StateAction& a) -> const void* { return static_cast<const T*>(&a); },
                     {},
                     {}}));
  }

  static const Type* find(std::string_view name);
  static const Type* of(const StateAction& action);
  // A new action of a type, reset to its defaults.
  static std::unique_ptr<StateAction> create(const Type& type);
  // A new action with the declared parameters of `prototype`.
  static std::unique_ptr<StateAction> copy(const StateAction& prototype);

private:
  static Type& addType(Type type);
};

} // namespace kalimba
