#pragma once

#include <cstdio>
#include <string>

namespace kalimba::host {

// A one-line progress bar on stderr, drawn only when stderr is a terminal, so logs and pipes
// stay clean. Redraws only when the shown percentage changes.
class ProgressBar {
public:
  explicit ProgressBar(std::string label);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `done` from 0 to 1.
  void update(double done);
  // Draws 100 % and ends the line.
  void finish();
  bool shown() const { return terminal_; }

private:
  std::string label_;
  bool terminal_;
  int lastPercent_ = -1;
  bool finished_ = false;
};

} // namespace kalimba::host
