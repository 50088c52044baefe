/*
 * Draws one progress line on stderr and redraws it in place, but only when stderr is a terminal.
 */
#include "hosts/kalimba/progress_bar.h"

#include <algorithm>
#include <unistd.h>

namespace kalimba::host {

ProgressBar::ProgressBar(std::string label)
    : label_(std::move(label)), terminal_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
  // A bar left unfinished, as after an exception, gets its line break here, so the next message
  // starts on a new line.
  if (terminal_ && lastPercent_ >= 0 && !finished_)
    std::fputc('\n', stderr);
}

void ProgressBar::update(double done) {
  if (!terminal_ || finished_)
    return;
  const int percent = static_cast<int>(std::clamp(done, 0.0, 1.0) * 100.0);
  if (percent == lastPercent_)
    return;
  lastPercent_ = percent;
  constexpr int kWidth = 30;
  // Rounds down: 47 percent gives 14 marks and 16 dots.
  const int filled = percent * kWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar.c_str(), percent);
  std::fflush(stderr);
}

void ProgressBar::finish() {
  if (!terminal_ || finished_)
    return;
  // Must precede setting finished_, which makes update return at once.
  update(1.0);
  std::fputc('\n', stderr);
  finished_ = true;
}

} // namespace kalimba::host
