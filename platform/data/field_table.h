#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/data/data_context.h"
#include "platform/data/data_document.h"

namespace kalimba {

// The declared fields of one type (a component, an asset or a plain record), by name, in
// declaration order. The one table drives loading, saving and cloning. Owners are passed as
// pointers to the declaring type itself.
class FieldTable {
public:
  // What a field's thunks were made for, by value: a pointer to a data member, or a getter and a
  // setter. Thunks are plain functions shared by every field of one member type on one owner type,
  // so a table costs no closure per field.
  class Access {
  public:
    template <class... P> static Access of(const P&... parts) {
      static_assert((std::is_trivially_copyable_v<P> && ...));
      static_assert((sizeof(P) + ... + 0) <= kSize, "the accessor does not fit");
      Access a;
      std::size_t at = 0;
      ((std::memcpy(a.bytes_.data() + at, &parts, sizeof(P)), at += sizeof(P)), ...);
      return a;
    }
    // The part at `offset` bytes, the sum of the sizes of the parts before it.
    template <class P> P get(std::size_t offset = 0) const {
      static_assert(std::is_trivially_copyable_v<P> && std::is_default_constructible_v<P>);
      P p{};
      std::memcpy(&p, bytes_.data() + offset, sizeof(P));
      return p;
    }

  private:
    // Two pointers to member functions.
    static constexpr std::size_t kSize = 4 * sizeof(void*);
    std::array<std::byte, kSize> bytes_{};
  };

  using ReadThunk = void (*)(const Access&, const DataNode&, void* owner);
  using WriteThunk = void (*)(const Access&, DataOut&, const void* owner);
  using CopyThunk = void (*)(const Access&, const void* from, void* to, const CloneContext&);

  struct Field {
    std::string name;
    ReadThunk readThunk;
    WriteThunk writeThunk;
    CopyThunk copyThunk;
    Access access;

    void read(const DataNode& node, void* owner) const { readThunk(access, node, owner); }
    void write(DataOut& out, const void* owner) const { writeThunk(access, out, owner); }
    void copy(const void* from, void* to, const CloneContext& context) const {
      copyThunk(access, from, to, context);
    }
  };

  void add(std::string_view name, ReadThunk reader, WriteThunk writer, CopyThunk copier,
           const Access& access);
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

namespace field_thunks {

// A data member M of T (or of a base of T, converted to a member of T).
template <class T, class M> struct Member {
  using Pointer = M T::*;
  static M& of(const FieldTable::Access& a, void* owner) {
    return static_cast<T*>(owner)->*a.get<Pointer>();
  }
  static const M& of(const FieldTable::Access& a, const void* owner) {
    return static_cast<const T*>(owner)->*a.get<Pointer>();
  }
  static void read(const FieldTable::Access& a, const DataNode& node, void* owner) {
    FieldTraits<M>::read(node, of(a, owner));
  }
  static void write(const FieldTable::Access& a, DataOut& out, const void* owner) {
    FieldTraits<M>::write(out, of(a, owner));
  }
  static void copy(const FieldTable::Access& a, const void* from, void* to,
                   const CloneContext& context) {
    FieldTraits<M>::copy(of(a, from), of(a, to), context);
  }
};

// A value V behind a getter and a setter of T.
template <class T, class V, class Getter, class Setter> struct Property {
  static V get(const FieldTable::Access& a, const T& self) {
    return std::invoke(a.get<Getter>(), self);
  }
  static void set(const FieldTable::Access& a, T& self, V value) {
    std::invoke(a.get<Setter>(sizeof(Getter)), self, std::move(value));
  }
  static void read(const FieldTable::Access& a, const DataNode& node, void* owner) {
    T& self = *static_cast<T*>(owner);
    V value = get(a, self);
    FieldTraits<V>::read(node, value);
    set(a, self, std::move(value));
  }
  static void write(const FieldTable::Access& a, DataOut& out, const void* owner) {
    FieldTraits<V>::write(out, get(a, *static_cast<const T*>(owner)));
  }
  static void copy(const FieldTable::Access& a, const void* from, void* to,
                   const CloneContext& context) {
    T& target = *static_cast<T*>(to);
    V value = get(a, target);
    FieldTraits<V>::copy(get(a, *static_cast<const T*>(from)), value, context);
    set(a, target, std::move(value));
  }
};

} // namespace field_thunks

// Declares the fields of T: `.field("m_Camera", &T::m_Camera)`. Members of a base of T work too.
template <class T> class FieldTableBuilder {
public:
  explicit FieldTableBuilder(FieldTable& table) : table_(&table) {}

  template <class M, class Owner>
  FieldTableBuilder& field(std::string_view name, M Owner::*member) {
    static_assert(std::is_base_of_v<Owner, T>, "the member belongs to another type");
    using Thunks = field_thunks::Member<T, M>;
    const typename Thunks::Pointer pointer = member;
    table_->add(name, &Thunks::read, &Thunks::write, &Thunks::copy,
                FieldTable::Access::of(pointer));
    return *this;
  }

  // A field kept behind a getter and a setter (a setter that clamps or forwards to another
  // thread), read and written through a value of the getter's type.
  template <class Getter, class Setter>
  FieldTableBuilder& property(std::string_view name, Getter getter, Setter setter) {
    using V = std::remove_cvref_t<std::invoke_result_t<Getter, const T&>>;
    using Thunks = field_thunks::Property<T, V, Getter, Setter>;
    table_->add(name, &Thunks::read, &Thunks::write, &Thunks::copy,
                FieldTable::Access::of(getter, setter));
    return *this;
  }

private:
  FieldTable* table_;
};

} // namespace kalimba
