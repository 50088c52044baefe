#pragma once

#include <any>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/core/invalid_cast_error.h"

namespace kalimba {

// Small helpers on the engine's plain containers.
class Extension {
public:
  // The untyped list as the engine hands it over: any value per element, an empty element (or
  // one holding nullptr) standing for null.
  using UntypedList = std::vector<std::any>;

  // The same elements as a list of T, in order. A null element stays null: T is then made from
  // nullptr (pointers, shared pointers) or std::nullopt (an optional, which also takes an element
  // holding its value type). An element holding another type than T, or a null where T cannot be
  // null, throws InvalidCastError and gives no list.
  template <class T> static std::vector<T> ToList(const UntypedList& list) {
    std::vector<T> typed;
    typed.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::any& element = list[i];
      if (isNull(element))
        typed.push_back(null<T>(i));
      else if (const T* value = std::any_cast<T>(&element))
        typed.push_back(*value);
      else if (const auto* inner = valueOf<T>(element))
        typed.push_back(T(*inner));
      else
        throw InvalidCastError(elementName(i), &element.type(), typeid(T));
    }
    return typed;
  }

private:
  static bool isNull(const std::any& element) {
    return !element.has_value() || element.type() == typeid(std::nullptr_t);
  }

  // An optional list takes its value type too, as a value that is there.
  template <class T> struct OptionalOf { using type = void; };
  template <class U> struct OptionalOf<std::optional<U>> { using type = U; };
  template <class T> static const auto* valueOf(const std::any& element) {
    using U = typename OptionalOf<T>::type;
    if constexpr (std::is_void_v<U>)
      return static_cast<const T*>(nullptr);
    else
      return std::any_cast<U>(&element);
  }

  template <class T> static T null(std::size_t index) {
    // A string takes nullptr as a C string, which it must not be given.
    if constexpr (std::is_constructible_v<T, std::nullptr_t> &&
                  !std::is_convertible_v<const char*, T>)
      return T(nullptr);
    else if constexpr (std::is_constructible_v<T, std::nullopt_t>)
      return T(std::nullopt);
    else
      throw InvalidCastError(elementName(index), nullptr, typeid(T));
  }

  static std::string elementName(std::size_t index) {
    return "element " + std::to_string(index) + " of the list";
  }
};

} // namespace kalimba
