#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/data/field_table.h"
#include "platform/data/field_traits.h"
#include "platform/scene/scene_object.h"

namespace kalimba {

// The component types a scene file may name. Each type declares its fields once, in a static
// registerType() in its own .cpp:
//   ComponentTypes::add<NoteController>("NoteController").field("m_Camera",
//   &NoteController::m_Camera);
// and that table drives loading, saving and cloning. Fields left out keep constructor defaults.
// Each library has one call that runs its types' registerType() and its dependencies' call
// (registerPlatformTypes, registerInstrumentTypes, registerTabsTypes, registerRecordingTypes);
// hosts and tests make it before loading, never a component hook.
class ComponentTypes {
public:
  struct Type {
    std::string name;
    std::type_index type;
    // Adds a new component of this type (after any it requires) to the object.
    Component& (*create)(SceneObject&);
    // The component as the table's owner pointer.
    void* (*self)(Component&);
    FieldTable fields;
  };

  template <class T> static FieldTableBuilder<T> add(std::string name) {
    return FieldTableBuilder<T>(
        addType(Type{std::move(name),
                     typeid(T),
                     [](SceneObject& o) -> Component& { return o.template addComponent<T>(); },
                     [](Component& c) -> void* { return static_cast<T*>(&c); },
                     {}})
            .fields);
  }

  static const Type* find(std::string_view name);
  static const Type* find(std::type_index type);
  // The registered type of a component, or null.
  static const Type* of(const Component& component) { return find(typeid(component)); }

  // What addFor has given out on one object: the components looked at so far, and those of them
  // not yet given to an entry, by type, in the object's order.
  class Taken {
    friend class ComponentTypes;
    std::size_t scanned_ = 0;
    std::unordered_map<std::type_index, std::deque<Component*>> spare_;
  };

  // Gives `object` a component of `type` for the next entry of a list being built: one added
  // earlier because another required it, and not yet given to an entry, is taken rather than
  // made twice. `taken` is kept for one object across its list.
  static Component& addFor(SceneObject& object, const Type& type, Taken& taken);

private:
  static Type& addType(Type type);
};

} // namespace kalimba
