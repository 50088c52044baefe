/*
 * Converts variable declarations, their kinds and references to them between graph data and
 * memory. A declaration's kind is read before its value, because the kind decides how the value is
 * parsed and whether one is allowed. Reading and writing share one table of kind names, so what is
 * written can be read back.
 */
#include "platform/state_machine/state_variable.h"

namespace kalimba {

const char* variableKindName(VariableKind kind) {
  switch (kind) {
  case VariableKind::Object:
    return "object";
  case VariableKind::Integer:
    return "integer";
  case VariableKind::Boolean:
    return "boolean";
  case VariableKind::Enumeration:
    return "enumeration";
  }
  return "unknown";
}

void FieldTraits<VariableRef>::read(const DataNode& node, VariableRef& value) {
  // Null becomes the empty name, meaning no variable. bind() also resets the index to -1 until the
  // graph resolves it.
  value.bind(node.isNull() ? std::string() : node.asString(), node.where());
}

void FieldTraits<VariableRef>::write(DataOut& out, const VariableRef& value) {
  if (value.name().empty())
    out.setNull();
  else
    out.setString(value.name());
}

void FieldTraits<VariableRef>::copy(const VariableRef& from, VariableRef& to, const CloneContext&) {
  // The resolved index goes along with the name: a reference at index 2 copies as index 2.
  to = from;
}

void FieldTraits<VariableKind>::read(const DataNode& node, VariableKind& value) {
  const std::string name = node.asString();
  // A new kind must be added to this list as well as to variableKindName(), or its name is refused
  // here.
  for (VariableKind k : {VariableKind::Object, VariableKind::Integer, VariableKind::Boolean,
                         VariableKind::Enumeration}) {
    if (name == variableKindName(k)) {
      value = k;
      return;
    }
  }
  node.fail("unknown variable type \"" + name +
            "\" (expected object, integer, boolean or enumeration)");
}

void FieldTraits<StateVariable>::read(const DataNode& node, StateVariable& value) {
  node.onlyMembers({"name", "type", "enum", "value"});
  // Starting from defaults keeps nothing of the old contents: without "value" the variable starts
  // at 0, which is false for a boolean.
  value = StateVariable{};
  value.name = node.member("name").asString();
  if (value.name.empty())
    node.member("name").fail("a variable needs a name");
  FieldTraits<VariableKind>::read(node.member("type"), value.kind);
  if (node.has("enum")) {
    if (value.kind != VariableKind::Enumeration)
      node.member("enum").fail("only an enumeration variable names an enumeration");
    value.enumeration = node.member("enum").asString();
  }
  if (!node.has("value"))
    return;
  const DataNode v = node.member("value");
  switch (value.kind) {
  case VariableKind::Object:
    v.fail("a scene-object variable gets its object from the runner, not from the graph");
  case VariableKind::Boolean:
    value.value = v.asBool() ? 1 : 0;
    break;
  case VariableKind::Integer:
  case VariableKind::Enumeration:
    // The bounds are the limits of std::int32_t, so a number within them survives the cast
    // unchanged.
    value.value = static_cast<std::int32_t>(v.asInteger(INT32_MIN, INT32_MAX));
    break;
  }
}

void FieldTraits<StateVariable>::write(DataOut& out, const StateVariable& value) {
  out.setEmptyObject();
  out.member("name").setString(value.name);
  out.member("type").setString(variableKindName(value.kind));
  if (value.kind == VariableKind::Enumeration)
    out.member("enum").setString(value.enumeration);
  // An object variable gets no "value" member, since read() refuses one. A boolean goes out as
  // true or false, not as 1 or 0.
  if (value.kind == VariableKind::Boolean)
    out.member("value").setBool(value.value != 0);
  else if (value.kind != VariableKind::Object)
    out.member("value").setInteger(value.value);
}

} // namespace kalimba
