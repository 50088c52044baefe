#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace kalimba {

class World;

// One parameter of an analytics event: a string, a 32-bit integer or a double.
struct AnalyticsParameter {
  std::string name;
  std::variant<std::string, std::int32_t, double> value;
};

// The hosted service's analytics: events by name, with their parameters. Called on the main
// thread. Sending never throws: a failure is the service's to report, never the caller's.
class AnalyticsService {
public:
  virtual ~AnalyticsService() = default;
  virtual void logEvent(std::string_view name,
                        std::span<const AnalyticsParameter> parameters) noexcept = 0;

  void logEvent(std::string_view name) noexcept { logEvent(name, {}); }
  void logEvent(std::string_view name, std::string_view parameter, std::string_view value);
  void logEvent(std::string_view name, std::string_view parameter, std::int32_t value);
  void logEvent(std::string_view name, std::string_view parameter, double value);
};

// The world's analytics: JSON lines in the app's data folder (JsonLinesAnalytics) unless another
// service was installed.
class Analytics {
public:
  static AnalyticsService& Of(World& world);
  static void install(World& world, std::unique_ptr<AnalyticsService> service);

private:
  std::unique_ptr<AnalyticsService> service_;
};

// Appends each event as one line of JSON to a file, by default "analytics.jsonl" in the app's
// writable data folder:
//   {"event":"open_song","parameters":[{"name":"song","type":"string","value":"Ode"}]}
// with the types "string", "int" and "double"; an event without parameters has an empty list.
// A double is written with the fewest digits that read back as the same double, so a float
// widened to double shows its own value (0.1f as 0.10000000149011612).
//
// The file is only ever appended to, in one write per line, so earlier lines are never lost,
// and a last line cut short by a crash is ended before the next one. The folder is made when
// missing. A line that cannot be written is dropped with one error line in the log.
class JsonLinesAnalytics final : public AnalyticsService {
public:
  static constexpr std::string_view kFileName = "analytics.jsonl";

  // Without a file: kFileName in the current app folders' data folder, looked up at each event.
  explicit JsonLinesAnalytics(std::optional<std::filesystem::path> file = std::nullopt);

  void logEvent(std::string_view name,
                std::span<const AnalyticsParameter> parameters) noexcept override;
  using AnalyticsService::logEvent;

  // The line an event is written as, without its line break.
  static std::string line(std::string_view name, std::span<const AnalyticsParameter> parameters);

private:
  std::filesystem::path file() const;

  std::optional<std::filesystem::path> file_;
};

} // namespace kalimba
