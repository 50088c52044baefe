/*
 * Loads, saves and clones a type's declared fields through one list of thunks, and keeps the
 * process-wide registry of record types that own such lists. Reading follows the order of the JSON
 * members, while writing and copying follow the order of declaration. The context functions at the
 * end are refusing defaults: a context has to override them before its files can hold references.
 */
#include "platform/data/field_table.h"

#include <map>
#include <memory>

#include "platform/data/data_context.h"
#include "platform/data/record_types.h"

namespace kalimba {

void FieldTable::add(std::string_view name, ReadThunk reader, WriteThunk writer, CopyThunk copier,
                     const Access& access) {
  if (find(name))
    throw std::logic_error("field '" + std::string(name) + "' is declared twice");
  fields_.push_back({std::string(name), reader, writer, copier, access});
}

const FieldTable::Field* FieldTable::find(std::string_view name) const {
  for (const auto& f : fields_)
    if (f.name == name)
      return &f;
  return nullptr;
}

// Fields are set in the owner as they are met, so a throw partway leaves the earlier ones already
// changed.
void FieldTable::read(const DataNode& object, void* owner, std::string_view typeName) const {
  for (const auto& name : object.memberNames()) {
    const DataNode value = object.member(name);
    const Field* field = find(name);
    if (!field)
      value.fail(std::string(typeName) + " has no field \"" + name + "\"");
    field->read(value, owner);
  }
}

void FieldTable::write(DataOut& object, const void* owner) const {
  object.setEmptyObject();
  for (const auto& f : fields_) {
    DataOut slot = object.member(f.name);
    f.write(slot, owner);
  }
}

void FieldTable::copy(const void* from, void* to, const CloneContext& context) const {
  for (const auto& f : fields_)
    f.copy(from, to, context);
}

const RecordTypes::Type* RecordTypes::find(std::type_index type) {
  const auto& all = RecordTypes::all();
  const auto it = all.find(type);
  return it == all.end() ? nullptr : it->second.get();
}

// With a node the error carries that node's place; without one, as when writing or cloning, the
// location is empty and the message is the reason alone.
const RecordTypes::Type& RecordTypes::require(std::type_index type, const DataNode* at) {
  if (const Type* found = find(type))
    return *found;
  const std::string what = std::string("record type ") + type.name() + " is not registered";
  if (at)
    at->fail(what);
  throw DataError({}, what);
}

RecordTypes::Type& RecordTypes::addType(std::type_index type, std::string name) {
  // Indexing creates an empty slot for a new type, so a filled one means a second registration.
  auto& slot = all()[type];
  if (slot)
    throw std::logic_error("record type '" + name + "' is registered twice");
  slot = std::make_unique<Type>(Type{std::move(name), {}});
  return *slot;
}

std::map<std::type_index, std::unique_ptr<RecordTypes::Type>>& RecordTypes::all() {
  // Built on first use, so types can be registered from static initialisers in any order.
  static std::map<std::type_index, std::unique_ptr<Type>> types;
  return types;
}

SceneObject& ReadContext::resolveObject(const DataNode& at, std::string_view) {
  at.fail("this file cannot reference scene objects");
}

Component& ReadContext::resolveComponent(const DataNode& at, const ComponentPath&) {
  at.fail("this file cannot reference components");
}

std::shared_ptr<void> ReadContext::loadAsset(const DataNode& at, std::type_index,
                                             const std::string&) {
  at.fail("this file cannot reference assets");
}

std::string WriteContext::objectPath(const DataOut& at, const SceneObject&) {
  at.fail("this file cannot reference scene objects");
}

ComponentPath WriteContext::componentPath(const DataOut& at, const Component&) {
  at.fail("this file cannot reference components");
}

std::string WriteContext::assetPath(const DataOut& at, std::type_index, const void*) {
  at.fail("this file cannot reference assets");
}

} // namespace kalimba
