#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalimba::host {

// The command line asks for something the command cannot do: reported as one line on stderr,
// with exit code 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The numbers a value may take. Every number read from a command line or a script is checked
// against one of these: finite, and within [min, max] (above min when `aboveMin`).
struct NumberRange {
  double min = 0;
  double max = 0;
  bool aboveMin = false;
  const char* unit = "";
};

// Game time a run may last: an hour, which also bounds what a recording of it keeps in memory.
inline constexpr NumberRange kRunSeconds{0, 3600, true, "seconds"};
// The game time of a scripted tap.
inline constexpr NumberRange kTapSeconds{0, 3600, false, "seconds"};
// A frame's time step.
inline constexpr NumberRange kFrameStep{0, 1, true, "seconds"};
// A tab number: a tine of the largest model.
inline constexpr NumberRange kTabNumber{1, 17, false, ""};

// "a positive number of seconds up to 3600", "a number of seconds from 0 to 3600".
std::string describe(const NumberRange& range);
bool inRange(double value, const NumberRange& range);
// The number `text` spells (decimal, nothing after it) when it lies in the range.
std::optional<double> readNumber(std::string_view text, const NumberRange& range);
// The same for a whole number.
std::optional<int> readWholeNumber(std::string_view text, const NumberRange& range);

// The one option parser of every command. Options are declared with the variable they set;
// parse() reads the arguments in order. A value is the next argument, whatever it looks like
// (so "--seconds -1" is refused for its value, not taken for an option), or follows '=' in the
// same argument. Arguments that do not start with '-' (and all after "--") are operands.
// Every error is a UsageError whose message names the option and the value.
class OptionParser {
public:
  // `usage` is printed on stdout for --help or -h.
  explicit OptionParser(std::string usage);

  OptionParser& flag(std::string name, bool& target);
  OptionParser& text(std::string name, std::string& target);
  OptionParser& text(std::string name, std::optional<std::string>& target);
  // Text that may not be empty, such as a path: "--wav ''" is refused as "--wav needs `what`".
  OptionParser& text(std::string name, std::string& target, std::string what);
  OptionParser& text(std::string name, std::optional<std::string>& target, std::string what);
  // A number within the range; "inf", "nan" and anything after the number are refused.
  OptionParser& number(std::string name, double& target, const NumberRange& range);
  // One of the spelled values.
  template <class T>
  OptionParser& choice(std::string name, T& target,
                       std::vector<std::pair<std::string, T>> choices) {
    std::vector<std::string> names;
    for (const auto& c : choices)
      names.push_back(c.first);
    return add(std::move(name), true,
               [&target, choices = std::move(choices), names](const std::string& option,
                                                              const std::string& value) {
                 for (const auto& [spelled, v] : choices)
                   if (spelled == value) {
                     target = v;
                     return;
                   }
                 refuseChoice(option, names, value);
               });
  }
  OptionParser& onOff(std::string name, bool& target);
  // A value read by the command: `read` returns why it is refused, or an empty string.
  OptionParser& custom(std::string name, std::function<std::string(const std::string&)> read);
  // Where the operands go; without this an operand is refused.
  OptionParser& operands(std::vector<std::string>& target);

  // False when --help or -h was given: the usage was printed and the command is done. Throws
  // UsageError for an unknown option, a missing or refused value.
  bool parse(std::span<const std::string> args);
  // Whether the option was on the command line.
  bool given(std::string_view name) const;

private:
  using Read = std::function<void(const std::string& option, const std::string& value)>;
  struct Option {
    std::string name;
    bool takesValue;
    Read read;
    bool given = false;
  };
  OptionParser& add(std::string name, bool takesValue, Read read);
  [[noreturn]] static void refuseChoice(const std::string& option,
                                        const std::vector<std::string>& names,
                                        const std::string& value);

  std::string usage_;
  std::vector<Option> options_;
  std::vector<std::string>* operands_ = nullptr;
};

} // namespace kalimba::host
