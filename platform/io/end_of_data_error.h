#pragma once

#include <cstdint>
#include <stdexcept>

namespace kalimba {

// Thrown by a ByteStream when a read needs more bytes than are left. Carries where the read
// started, how many bytes it wanted and how many were left.
class EndOfDataError : public std::runtime_error {
public:
  EndOfDataError(std::uint64_t position, std::uint64_t wanted, std::uint64_t available);

  std::uint64_t position() const { return position_; }
  std::uint64_t wanted() const { return wanted_; }
  std::uint64_t available() const { return available_; }

private:
  std::uint64_t position_;
  std::uint64_t wanted_;
  std::uint64_t available_;
};

} // namespace kalimba
