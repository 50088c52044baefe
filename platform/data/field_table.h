#pragma once

#include <functional>
#include <utility>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/data/data_context.h"
#include "platform/data/data_document.h"

namespace kalimba {

// The declared fields of one type (a component, an asset or a plain record), by name, in
// declaration order. The one table drives loading, saving and cloning. Owners are passed as
// pointers to the declaring type itself.
class FieldTable {
public:
  struct Field {
    std::string name;
    std::function<void(const DataNode&, void* owner)> read;
    std::function<void(DataOut&, const void* owner)> write;
    std::function<void(const void* from, void* to, const CloneContext&)> copy;
  };

  void add(Field field);
  const Field* find(std::string_view name) const;
  const std::vector<Field>& fields() const { return fields_; }

  // Reads the members of a JSON object into the owner; a member no field declares is refused.
  // Fields the object leaves out keep the owner's values.
  void read(const DataNode& object, void* owner, std::string_view typeName) const;
  // Writes every field, in declaration order.
  void write(DataOut& object, const void* owner) const;
  void copy(const void* from, void* to, const CloneContext& context) const;

private:
  std::vector<Field> fields_;
};

template <class T> struct FieldTraits;

// Declares the fields of T: `.field("m_Camera", &T::m_Camera)`. Members of a base of T work too.
template <class T> class FieldTableBuilder {
public:
  explicit FieldTableBuilder(FieldTable& table) : table_(&table) {}

  template <class M, class Owner> FieldTableBuilder& field(std::string name, M Owner::*member) {
    static_assert(std::is_base_of_v<Owner, T>, "the member belongs to another type");
    table_->add({std::move(name),
                 [member](const DataNode& node, void* owner) {
                   FieldTraits<M>::read(node, static_cast<T*>(owner)->*member);
                 },
                 [member](DataOut& out, const void* owner) {
                   FieldTraits<M>::write(out, static_cast<const T*>(owner)->*member);
                 },
                 [member](const void* from, void* to, const CloneContext& context) {
                   FieldTraits<M>::copy(static_cast<const T*>(from)->*member,
                                        static_cast<T*>(to)->*member, context);
                 }});
    return *this;
  }

  // A field kept behind a getter and a setter (a setter that clamps or forwards to another
  // thread), read and written through a value of the getter's type.
  template <class Getter, class Setter>
  FieldTableBuilder& property(std::string name, Getter getter, Setter setter) {
    using V = std::remove_cvref_t<std::invoke_result_t<Getter, const T&>>;
    table_->add({std::move(name),
                 [getter, setter](const DataNode& node, void* owner) {
                   T& self = *static_cast<T*>(owner);
                   V value = std::invoke(getter, std::as_const(self));
                   FieldTraits<V>::read(node, value);
                   std::invoke(setter, self, std::move(value));
                 },
                 [getter](DataOut& out, const void* owner) {
                   FieldTraits<V>::write(out, std::invoke(getter, *static_cast<const T*>(owner)));
                 },
                 [getter, setter](const void* from, void* to, const CloneContext& context) {
                   T& target = *static_cast<T*>(to);
                   V value = std::invoke(getter, std::as_const(target));
                   FieldTraits<V>::copy(std::invoke(getter, *static_cast<const T*>(from)), value,
                                        context);
                   std::invoke(setter, target, std::move(value));
                 }});
    return *this;
  }

private:
  FieldTable* table_;
};

} // namespace kalimba
