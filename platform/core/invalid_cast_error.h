#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

namespace kalimba {

// A value of one type was taken as another type it is not: an element of an untyped list read
// as the wrong type, or a null read as a type that cannot be null.
class InvalidCastError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
  // "Cannot cast <what> from <held> to <wanted>", with readable type names; a null `held` is a
  // null value.
  InvalidCastError(std::string_view what, const std::type_info* held, const std::type_info& wanted);
};

// The type's name as written in the source ("std::vector<int>"), where the compiler tells it.
std::string readableTypeName(const std::type_info& type);

} // namespace kalimba
