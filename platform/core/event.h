#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace kalimba {

// Names one added listener, for removing it later. A default-constructed id names nothing.
struct ListenerId {
  std::uint64_t value = 0;

  explicit operator bool() const { return value != 0; }
  friend bool operator==(ListenerId, ListenerId) = default;
};

namespace detail {
std::uint64_t nextListenerId();
} // namespace detail

// A listener list. Listeners are free callables (removed by the id add returns) or member
// functions bound to an object (removed by naming the same object and member again).
//
// Raising walks the list as it was when the raise began: a listener removed meanwhile is still
// called this time, one added is not. The list is copy-on-write, so a raise only takes a
// reference to it and never allocates; add and remove build a new list. Raises nest, also
// within the same event.
//
// Main thread only: the list itself takes no lock.
template <class... Args> class Event {
public:
  using Listener = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  Event(Event&&) noexcept = default;
  Event& operator=(Event&&) noexcept = default;

  ListenerId add(Listener listener) {
    Entry entry;
    entry.id = ListenerId{detail::nextListenerId()};
    entry.call = std::move(listener);
    return insert(std::move(entry));
  }

  // Binds a member function of a live object; the object must outlive its listener or remove it.
  template <class T, class Method>
  requires std::is_member_function_pointer_v<Method> ListenerId add(T& object, Method method) {
    Entry entry;
    entry.id = ListenerId{detail::nextListenerId()};
    entry.call = [&object, method](Args... args) {
      std::invoke(method, object, std::forward<Args>(args)...);
    };
    entry.object = std::addressof(object);
    entry.memberKind = &memberKind<T, Method>;
    static_assert(sizeof(Method) <= sizeof(entry.member), "member function pointer too large");
    std::memcpy(entry.member, &method, sizeof(Method));
    return insert(std::move(entry));
  }

  // Returns false if no listener has that id.
  bool remove(ListenerId id) {
    return eraseLast([id](const Entry& e) { return e.id == id; });
  }

  // Removes the binding of this member on this object (the latest one if it was added twice).
  // Returns false if there is none.
  template <class T, class Method>
  requires std::is_member_function_pointer_v<Method>
  bool remove(T& object, Method method) {
    const void* target = std::addressof(object);
    return eraseLast([target, method](const Entry& e) {
      if (e.object != target || e.memberKind != &memberKind<T, Method>)
        return false;
      Method stored;
      std::memcpy(&stored, e.member, sizeof(Method));
      return stored == method;
    });
  }

  void removeAll() { listeners_.reset(); }

  bool empty() const { return !listeners_ || listeners_->empty(); }
  std::size_t size() const { return listeners_ ? listeners_->size() : 0; }

  // Calls every listener in the order they were added. A listener that throws ends the raise.
  void raise(Args... args) const {
    // Holding the snapshot keeps it alive even if a listener replaces or clears the list.
    const std::shared_ptr<const std::vector<Entry>> snapshot = listeners_;
    if (!snapshot)
      return;
    for (const Entry& entry : *snapshot)
      entry.call(args...);
  }

private:
  struct Entry {
    ListenerId id;
    Listener call;
    // Identity of a member binding: the object, the (class, member pointer type) pair and the
    // member pointer's bytes, compared only as the same type.
    const void* object = nullptr;
    const void* memberKind = nullptr;
    alignas(std::max_align_t) unsigned char member[4 * sizeof(void*)] = {};
  };

  // One address per class and member pointer type, to tell bindings of different types apart.
  template <class T, class Method> static constexpr char memberKind = 0;

  ListenerId insert(Entry entry) {
    auto next = listeners_ ? std::make_shared<std::vector<Entry>>(*listeners_)
                           : std::make_shared<std::vector<Entry>>();
    const ListenerId id = entry.id;
    next->push_back(std::move(entry));
    listeners_ = std::move(next);
    return id;
  }

  template <class Match> bool eraseLast(Match match) {
    if (!listeners_)
      return false;
    const std::vector<Entry>& current = *listeners_;
    for (std::size_t i = current.size(); i-- > 0;) {
      if (!match(current[i]))
        continue;
      auto next = std::make_shared<std::vector<Entry>>();
      next->reserve(current.size() - 1);
      for (std::size_t j = 0; j < current.size(); ++j)
        if (j != i)
          next->push_back(current[j]);
      if (next->empty())
        listeners_.reset();
      else
        listeners_ = std::move(next);
      return true;
    }
    return false;
  }

  std::shared_ptr<const std::vector<Entry>> listeners_;
};

} // namespace kalimba
