#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/data/data_context.h"
#include "platform/data/data_document.h"
#include "platform/data/record_types.h"
#include "platform/math/color.h"
#include "platform/math/curve.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"

namespace kalimba {

// How a field type is read, written and cloned. Plain values copy; references remap.
// Registered records (RecordTypes) are the fallback for any other class type.
template <class T> struct FieldTraits {
  static_assert(std::is_class_v<T>, "this field type cannot be stored");
  static const RecordTypes::Type& record(const DataNode* at) {
    return RecordTypes::require(typeid(T), at);
  }
  static void read(const DataNode& node, T& value) {
    const auto& type = record(&node);
    type.fields.read(node, &value, type.name);
  }
  static void write(DataOut& out, const T& value) {
    out.setEmptyObject();
    record(nullptr).fields.write(out, &value);
  }
  static void copy(const T& from, T& to, const CloneContext& context) {
    to = from; // keeps any state the table does not declare as the record's copy does
    record(nullptr).fields.copy(&from, &to, context);
  }
};

// Values that copy as they are.
template <class T> struct PlainFieldTraits {
  static void copy(const T& from, T& to, const CloneContext&) { to = from; }
};

template <> struct FieldTraits<bool> : PlainFieldTraits<bool> {
  static void read(const DataNode& node, bool& value) { value = node.asBool(); }
  static void write(DataOut& out, bool value) { out.setBool(value); }
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct FieldTraits<T> : PlainFieldTraits<T> {
  static void read(const DataNode& node, T& value) {
    value = static_cast<T>(node.asInteger(
        static_cast<std::int64_t>(std::numeric_limits<T>::min()),
        static_cast<std::int64_t>(std::min<std::uint64_t>(
            std::numeric_limits<T>::max(), std::numeric_limits<std::int64_t>::max()))));
  }
  static void write(DataOut& out, T value) { out.setInteger(static_cast<std::int64_t>(value)); }
};

// Enumerations are stored as their integer values.
template <class T>
requires std::is_enum_v<T>
struct FieldTraits<T> : PlainFieldTraits<T> {
  using Underlying = std::underlying_type_t<T>;
  static void read(const DataNode& node, T& value) {
    Underlying raw{};
    FieldTraits<Underlying>::read(node, raw);
    value = static_cast<T>(raw);
  }
  static void write(DataOut& out, T value) {
    FieldTraits<Underlying>::write(out, static_cast<Underlying>(value));
  }
};

template <> struct FieldTraits<float> : PlainFieldTraits<float> {
  static void read(const DataNode& node, float& value);
  static void write(DataOut& out, float value) { out.setFloat(value); }
};

template <> struct FieldTraits<double> : PlainFieldTraits<double> {
  static void read(const DataNode& node, double& value) { value = node.asNumber(); }
  static void write(DataOut& out, double value) { out.setNumber(value); }
};

template <> struct FieldTraits<std::string> : PlainFieldTraits<std::string> {
  static void read(const DataNode& node, std::string& value) { value = node.asString(); }
  static void write(DataOut& out, const std::string& value) { out.setString(value); }
};

// Vectors, rotations and colours are arrays of their floats in member order.
template <class T, std::size_t N> struct FloatArrayFieldTraits : PlainFieldTraits<T> {
  static_assert(sizeof(T) == N * sizeof(float) && std::is_standard_layout_v<T>);
  static void read(const DataNode& node, T& value) {
    float v[N];
    node.numbers(v, N);
    std::memcpy(&value, v, sizeof v);
  }
  static void write(DataOut& out, const T& value) {
    float v[N];
    std::memcpy(v, &value, sizeof v);
    out.numbers(v, N);
  }
};
template <> struct FieldTraits<Vector2> : FloatArrayFieldTraits<Vector2, 2> {};
template <> struct FieldTraits<Vector3> : FloatArrayFieldTraits<Vector3, 3> {};
template <> struct FieldTraits<Vector4> : FloatArrayFieldTraits<Vector4, 4> {};
template <> struct FieldTraits<Quaternion> : FloatArrayFieldTraits<Quaternion, 4> {};
template <> struct FieldTraits<Color> : FloatArrayFieldTraits<Color, 4> {};

template <class T> struct FieldTraits<std::vector<T>> {
  static void read(const DataNode& node, std::vector<T>& value) {
    const std::size_t n = node.size();
    value.clear();
    value.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      T element{};
      FieldTraits<T>::read(node[i], element);
      value[i] = std::move(element);
    }
  }
  static void write(DataOut& out, const std::vector<T>& value) {
    out.setEmptyArray();
    for (const T& element : value) {
      DataOut slot = out.append();
      FieldTraits<T>::write(slot, element);
    }
  }
  static void copy(const std::vector<T>& from, std::vector<T>& to, const CloneContext& context) {
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i)
      FieldTraits<T>::copy(from[i], to[i], context);
  }
};

// An asset: the path of its own file relative to the content folder, or null. Shared, never
// copied: a clone points at the same asset.
template <class T> struct FieldTraits<std::shared_ptr<T>> {
  static void read(const DataNode& node, std::shared_ptr<T>& value) {
    if (node.isNull()) {
      value.reset();
      return;
    }
    value = std::static_pointer_cast<T>(node.context().loadAsset(node, typeid(T), node.asString()));
  }
  static void write(DataOut& out, const std::shared_ptr<T>& value) {
    if (!value)
      out.setNull();
    else
      out.setString(out.context().assetPath(out, typeid(T), value.get()));
  }
  static void copy(const std::shared_ptr<T>& from, std::shared_ptr<T>& to, const CloneContext&) {
    to = from;
  }
};

// A curve is its keys, each [time, value, inTangent, outTangent].
template <> struct FieldTraits<Curve> : PlainFieldTraits<Curve> {
  static void read(const DataNode& node, Curve& value);
  static void write(DataOut& out, const Curve& value);
};

// A scene object: its path, or null. A destroyed target is absent and saves as null.
template <> struct FieldTraits<Handle<SceneObject>> {
  static void read(const DataNode& node, Handle<SceneObject>& value);
  static void write(DataOut& out, const Handle<SceneObject>& value);
  static void copy(const Handle<SceneObject>& from, Handle<SceneObject>& to,
                   const CloneContext& context) {
    to = context.remap(from.get());
  }
};

// The untyped part of a component reference, shared by every component type.
struct ComponentReference {
  // The resolved target, or null; refuses a target `accepts` does not take.
  static Component* read(const DataNode& node, bool (*accepts)(const Component&));
  static void write(DataOut& out, const Component* target);
};

// A component: {"object": path, "component": type name, "index": n (only past the first of its
// type on that object)}, or null.
template <class T>
requires std::is_base_of_v<Component, T>
struct FieldTraits<Handle<T>> {
  static void read(const DataNode& node, Handle<T>& value) {
    Component* target = ComponentReference::read(
        node, [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
    value = static_cast<T*>(target);
  }
  static void write(DataOut& out, const Handle<T>& value) {
    ComponentReference::write(out, value.get());
  }
  static void copy(const Handle<T>& from, Handle<T>& to, const CloneContext& context) {
    to = static_cast<T*>(context.remap(static_cast<Component*>(from.get())));
  }
};

} // namespace kalimba
