#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/data/data_document.h"
#include "platform/data/data_error.h"
#include "platform/data/field_traits.h"

namespace kalimba {

// The kinds of value a state-machine variable holds.
enum class VariableKind : std::int32_t { Object, Integer, Boolean, Enumeration };

const char* variableKindName(VariableKind kind);

// A variable a graph declares, with its starting value. A scene-object variable starts empty:
// the runner binds it to an object of its scene (a graph is an asset and references none).
// File form: {"name": "trackId", "type": "integer", "value": 2}; an enumeration names its type,
// {"name": "gesture", "type": "enumeration", "enum": "GestureType", "value": 1}.
struct StateVariable {
  std::string name;
  VariableKind kind = VariableKind::Integer;
  std::string enumeration;
  std::int32_t value = 0; // integer, boolean (0 or 1) or enumeration value
};

// An action's field that names a variable of its machine. The graph checks, when it loads, that
// the variable exists and is of the field's kind; `index` is then its place in the graph.
class VariableRef {
public:
  const std::string& name() const { return name_; }
  int index() const { return index_; }
  const DataLocation& where() const { return where_; }

  // Names a variable (empty: none); the graph resolves it when it is checked.
  void bind(std::string name, DataLocation where = {}) {
    name_ = std::move(name);
    where_ = std::move(where);
    index_ = -1;
  }
  void clear() { bind({}); }

private:
  friend class StateGraph;
  std::string name_;
  int index_ = -1;
  DataLocation where_;
};

template <VariableKind K> class VariableOf : public VariableRef {
public:
  static constexpr VariableKind kKind = K;
};
using ObjectVar = VariableOf<VariableKind::Object>;
using IntVar = VariableOf<VariableKind::Integer>;
using BoolVar = VariableOf<VariableKind::Boolean>;
// An enumeration variable read as E (stored as its 32-bit value).
template <class E> class EnumVar : public VariableOf<VariableKind::Enumeration> {
public:
  using Enum = E;
};

// A variable reference is the variable's name, or null for none.
template <> struct FieldTraits<VariableRef> {
  static void read(const DataNode& node, VariableRef& value);
  static void write(DataOut& out, const VariableRef& value);
  static void copy(const VariableRef& from, VariableRef& to, const CloneContext&);
};
template <class T>
requires(std::is_base_of_v<VariableRef, T> && !std::is_same_v<VariableRef, T>) struct FieldTraits<T>
    : FieldTraits<VariableRef> {
};

template <> struct FieldTraits<VariableKind> : PlainFieldTraits<VariableKind> {
  static void read(const DataNode& node, VariableKind& value);
  static void write(DataOut& out, VariableKind value) { out.setString(variableKindName(value)); }
};

template <> struct FieldTraits<StateVariable> : PlainFieldTraits<StateVariable> {
  static void read(const DataNode& node, StateVariable& value);
  static void write(DataOut& out, const StateVariable& value);
};

} // namespace kalimba
