/*
 * Converts the field types that need more than a direct call: floats, curves, and references to
 * scene objects and components. References are resolved to live targets on reading and turned back
 * into paths on writing, both through the context the node or output carries.
 */
#include "platform/data/field_traits.h"

namespace kalimba {

void FieldTraits<float>::read(const DataNode& node, float& value) {
  const double d = node.asNumber();
  // Checked before the cast, because converting an out-of-range double is undefined: 1e39 is
  // refused, as a float ends near 3.4e38.
  if (std::abs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    node.fail("the number " + std::to_string(d) + " is out of range for a float");
  value = static_cast<float>(d);
}

void FieldTraits<Curve>::read(const DataNode& node, Curve& value) {
  // The keys are gathered apart, so a malformed one throws before the curve is touched.
  std::vector<Keyframe> keys(node.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    float v[4];
    node[i].numbers(v, 4);
    keys[i] = Keyframe{v[0], v[1], v[2], v[3]};
  }
  value = Curve(keys);
}

void FieldTraits<Curve>::write(DataOut& out, const Curve& value) {
  out.setEmptyArray();
  for (const Keyframe& k : value.keys()) {
    const float v[4] = {k.time, k.value, k.inTangent, k.outTangent};
    out.append().numbers(v, 4);
  }
}

void FieldTraits<Handle<SceneObject>>::read(const DataNode& node, Handle<SceneObject>& value) {
  if (node.isNull())
    value = nullptr;
  else
    value = &node.context().resolveObject(node, node.asString());
}

void FieldTraits<Handle<SceneObject>>::write(DataOut& out, const Handle<SceneObject>& value) {
  if (SceneObject* o = value.get())
    out.setString(out.context().objectPath(out, *o));
  else
    out.setNull();
}

Component* ComponentReference::read(const DataNode& node, bool (*accepts)(const Component&)) {
  if (node.isNull())
    return nullptr;
  node.onlyMembers({"object", "component", "index"});
  ComponentPath ref{node.member("object").asString(), node.member("component").asString(), 0};
  // An absent index stays 0, the first component of its type, which matches write leaving 0 out.
  if (node.has("index"))
    ref.index = static_cast<int>(node.member("index").asInteger(0, 1 << 20));
  Component& target = node.context().resolveComponent(node, ref);
  if (!accepts(target))
    node.fail("the " + ref.type + " on '" + ref.object + "' is not of the field's type");
  return &target;
}

void ComponentReference::write(DataOut& out, const Component* target) {
  if (!target) {
    out.setNull();
    return;
  }
  const ComponentPath ref = out.context().componentPath(out, *target);
  out.setEmptyObject();
  out.member("object").setString(ref.object);
  out.member("component").setString(ref.type);
  if (ref.index > 0)
    out.member("index").setInteger(ref.index);
}

} // namespace kalimba
