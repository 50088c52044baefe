#pragma once

#include <cstddef>
#include <memory>

namespace kalimba {

// Base of everything a weak handle can point at. The slot outlives the object and reads empty
// once the object is freed, so a handle never dangles.
class Trackable {
public:
  Trackable() : slot_(std::make_shared<Slot>(Slot{this})) {}
  Trackable(const Trackable&) = delete;
  Trackable& operator=(const Trackable&) = delete;
  virtual ~Trackable() { slot_->target = nullptr; }

private:
  struct Slot {
    Trackable* target;
  };
  std::shared_ptr<Slot> slot_;

  template <class T> friend class Handle;
};

// Weak reference to a scene object or a component: empty once its target is destroyed.
// Main thread only.
template <class T> class Handle {
public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* target) : slot_(target ? static_cast<const Trackable*>(target)->slot_ : nullptr) {}
  Handle(T& target) : Handle(&target) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& other) : Handle(other.get()) {}

  T* get() const { return slot_ && slot_->target ? static_cast<T*>(slot_->target) : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  void reset() { slot_.reset(); }

  // Identity of the target, stable after it is destroyed (two handles to one target compare equal).
  bool operator==(const Handle& o) const { return slot_ == o.slot_; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
  std::shared_ptr<Trackable::Slot> slot_;
};

} // namespace kalimba
