/*
 * Builds a table of options, each with a closure that checks a value and writes it to the caller's
 * variable, then walks the arguments and runs the matching closures. Targets are kept by reference
 * or pointer, so they must still exist when parse() runs. Values are applied as they are met, so
 * an error leaves the earlier ones set. The number readers beneath are usable without a parser and
 * report refusal as an empty optional.
 */
#include "hosts/session/option_parser.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <fmt/format.h>

namespace kalimba::host {

std::string describe(const NumberRange& range) {
  // The unit brings its own leading " of ", so a range without one reads "a number from 1 to 17".
  // `unit` is dereferenced and must not be null.
  const std::string unit = *range.unit ? fmt::format(" of {}", range.unit) : std::string();
  if (range.aboveMin && range.min == 0)
    return fmt::format("a positive number{} up to {}", unit, range.max);
  return fmt::format("a number{} from {} to {}", unit, range.min, range.max);
}

bool inRange(double value, const NumberRange& range) {
  if (!std::isfinite(value) || value > range.max)
    return false;
  // With a minimum of 0, `aboveMin` decides whether 0 itself passes: kRunSeconds refuses it,
  // kTapSeconds accepts it.
  return range.aboveMin ? value > range.min : value >= range.min;
}

std::optional<double> readNumber(std::string_view text, const NumberRange& range) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that does not fit, so comparing `ptr` with `end`
  // refuses "3s". It skips no leading space and takes no '+', so " 3" and "+3" are refused too.
  if (text.empty() || ec != std::errc() || ptr != end || !inRange(value, range))
    return std::nullopt;
  return value;
}

std::optional<int> readWholeNumber(std::string_view text, const NumberRange& range) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The range is checked on the 64-bit value before the cast narrows it, so the range given must
  // itself fit an int. "3.5" stops at the point and is refused.
  if (text.empty() || ec != std::errc() || ptr != end || !inRange(double(value), range))
    return std::nullopt;
  return static_cast<int>(value);
}

OptionParser::OptionParser(std::string usage) : usage_(std::move(usage)) {}

OptionParser& OptionParser::add(std::string name, bool takesValue, Read read) {
  options_.push_back({std::move(name), takesValue, std::move(read)});
  return *this;
}

OptionParser& OptionParser::flag(std::string name, bool& target) {
  return add(std::move(name), false,
             [&target](const std::string&, const std::string&) { target = true; });
}

OptionParser& OptionParser::text(std::string name, std::string& target) {
  return add(std::move(name), true,
             [&target](const std::string&, const std::string& value) { target = value; });
}

OptionParser& OptionParser::text(std::string name, std::optional<std::string>& target) {
  return add(std::move(name), true,
             [&target](const std::string&, const std::string& value) { target = value; });
}

namespace {

// Shared by the string and optional string overloads of text(). The closure owns `what` but only
// refers to `target`, which keeps its old value when an empty one is refused.
template <class Target> auto nonEmpty(Target& target, std::string what) {
  return [&target, what = std::move(what)](const std::string& option, const std::string& value) {
    if (value.empty())
      throw UsageError(fmt::format("{} needs {}, not ''", option, what));
    target = value;
  };
}

} // namespace

OptionParser& OptionParser::text(std::string name, std::string& target, std::string what) {
  return add(std::move(name), true, nonEmpty(target, std::move(what)));
}

OptionParser& OptionParser::text(std::string name, std::optional<std::string>& target,
                                 std::string what) {
  return add(std::move(name), true, nonEmpty(target, std::move(what)));
}

OptionParser& OptionParser::number(std::string name, double& target, const NumberRange& range) {
  // The range is copied into the closure, so a caller may pass a temporary; the target is referred
  // to and must live on.
  return add(
      std::move(name), true, [&target, range](const std::string& option, const std::string& value) {
        const std::optional<double> n = readNumber(value, range);
        if (!n)
          throw UsageError(fmt::format("{} needs {}, not '{}'", option, describe(range), value));
        target = *n;
      });
}

OptionParser& OptionParser::onOff(std::string name, bool& target) {
  return choice<bool>(std::move(name), target, {{"on", true}, {"off", false}});
}

OptionParser& OptionParser::custom(std::string name,
                                   std::function<std::string(const std::string&)> read) {
  return add(std::move(name), true,
             [read = std::move(read)](const std::string& option, const std::string& value) {
               // The reason gets the option's name in front, so `read` need not repeat it.
               if (std::string why = read(value); !why.empty())
                 throw UsageError(option + ": " + why);
             });
}

OptionParser& OptionParser::operands(std::vector<std::string>& target) {
  operands_ = &target;
  return *this;
}

void OptionParser::refuseChoice(const std::string& option, const std::vector<std::string>& names,
                                const std::string& value) {
  std::string list;
  // Joins the names with commas and puts "or" before the last: "a, b or c" for three, "on or off"
  // for two.
  for (std::size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  throw UsageError(fmt::format("{} must be {}, not '{}'", option, list, value));
}

bool OptionParser::parse(std::span<const std::string> args) {
  // Help is looked for across all the arguments first, so it wins over errors elsewhere on the
  // line and leaves every target unchanged.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::fputs(usage_.c_str(), stdout);
      return false;
    }
  bool onlyOperands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The size test makes a lone "-" and an empty argument operands.
    if (onlyOperands || a.size() < 2 || a[0] != '-') {
      if (!operands_)
        throw UsageError(fmt::format("unexpected argument '{}'", a));
      operands_->push_back(a);
      continue;
    }
    if (a == "--") {
      onlyOperands = true;
      continue;
    }
    // Only the first '=' splits, so "--name=a=b" has the value "a=b". Without one, `equals` is
    // npos and substr takes the whole argument.
    const std::size_t equals = a.find('=');
    const std::string name = a.substr(0, equals);
    Option* option = nullptr;
    for (Option& o : options_)
      if (o.name == name)
        option = &o;
    if (!option)
      throw UsageError(fmt::format("unknown option '{}'", name));
    // A repeated option runs its closure again, so for the plain setters the last value wins.
    option->given = true;
    if (!option->takesValue) {
      if (equals != std::string::npos)
        throw UsageError(fmt::format("{} takes no value", name));
      option->read(name, {});
    } else if (equals != std::string::npos) {
      // "--name=" passes an empty value, which the option's own closure accepts or refuses.
      option->read(name, a.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      // Advancing `i` consumes the value, so the loop does not read it again as an option or
      // operand.
      option->read(name, args[++i]);
    } else {
      throw UsageError(fmt::format("{} needs a value", name));
    }
  }
  return true;
}

// False also for a name never declared, so a misspelt name here goes unnoticed.
bool OptionParser::given(std::string_view name) const {
  for (const Option& o : options_)
    if (o.name == name)
      return o.given;
  return false;
}

} // namespace kalimba::host
