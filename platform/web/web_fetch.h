#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace kalimba {

// Requests to the page's own origin through the browser's fetch. A request is sent at once and
// its answer handed over later, on the main thread between frames: the frame never waits on the
// network.
class WebFetch {
public:
  struct Request {
    std::string method = "GET";
    std::string path; // "/v1/...", on the origin that served the page
    std::string body; // JSON; sent with any method but GET
    std::string bearerToken;
    std::size_t answerLimit = 64 * 1024;
  };
  // `status` 0: no answer came, `body` then says why (the browser's words, or the limits').
  struct Answer {
    int status = 0;
    std::string body;
  };
  using Done = std::function<void(const Answer& answer)>;

  static void send(const Request& request, Done done);

  // Whether the origin answered the last request that finished (none yet: unknown). An answer of
  // any status counts: a page cannot ping, so an origin that answers is what reachable means.
  static std::optional<bool> originAnswered();

  // From the page's script: the answer's bytes go into the buffer this returns, then done().
  static char* answerBuffer(int id, std::size_t bytes);
  static void finished(int id, int status);
};

} // namespace kalimba
