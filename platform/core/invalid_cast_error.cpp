/*
 * Builds the text of a failed cast from runtime type information, turning mangled names into
 * readable ones through the C++ ABI's demangler.
 */
#include "platform/core/invalid_cast_error.h"

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

namespace kalimba {

namespace {

std::string castMessage(std::string_view what, const std::type_info* held,
                        const std::type_info& wanted) {
  std::string message = "Cannot cast ";
  message += what;
  message += " from ";
  message += held ? readableTypeName(*held) : std::string("null");
  message += " to ";
  message += readableTypeName(wanted);
  return message;
}

} // namespace

InvalidCastError::InvalidCastError(std::string_view what, const std::type_info* held,
                                   const std::type_info& wanted)
    : std::runtime_error(castMessage(what, held, wanted)) {}

std::string readableTypeName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, so the pointer releases it with free, not
  // delete.
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  // A name that cannot be demangled is shown in its raw form, so the message still names the type.
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

} // namespace kalimba
