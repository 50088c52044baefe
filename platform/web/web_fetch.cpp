/*
 * Sends requests with the browser's fetch and matches each answer to its caller by a number.
 * send() stores the callback under a new id and starts the script. When the text is there, the
 * script asks answerBuffer() for memory, writes the text into it and calls finished(), which runs
 * the callback. Failures take the same path, with the reason as the text.
 */
#include "platform/web/web_fetch.h"

#include <emscripten.h>

#include <algorithm>
#include <map>
#include <utility>

namespace kalimba {

namespace {

// One request on its way: its entry lasts from send() to finished().
struct Pending {
  WebFetch::Done done;
  std::string answer;
  std::size_t limit = 0;
};

std::map<int, Pending>& pending() {
  static std::map<int, Pending> requests;
  return requests;
}

int nextId = 1;
// Empty until the first request finishes, then overwritten by each one that does.
std::optional<bool> answered;

// The answer is read whole but kept only up to the limit: past it the request fails (status -1:
// the origin answered all the same). The call may take 30 s at most, answer and all.
// clang-format off
EM_JS(void, kalimbaFetch, (int id, const char* method, const char* path, const char* body,
                           const char* token, double limit), {
  const verb = UTF8ToString(method);
  const headers = {};
  const bearer = UTF8ToString(token);
  if (bearer)
    headers["Authorization"] = "Bearer " + bearer;
  const init = {method : verb, headers : headers, cache : "no-store", credentials : "omit",
                redirect : "error"};
  if (verb !== "GET" && verb !== "HEAD") {
    // fetch rejects a GET or HEAD request that carries a body.
    init.body = UTF8ToString(body);
    headers["Content-Type"] = "application/json";
  }
  if (typeof AbortSignal.timeout === "function")
    init.signal = AbortSignal.timeout(30000);
  const hand = (status, text) => {
    const bytes = lengthBytesUTF8(text);
    const at = Module._kalimbaFetchBuffer(id, bytes);
    if (at)
      stringToUTF8(text, at, bytes + 1);
    Module._kalimbaFetchDone(id, at ? status : -1);
  };
  fetch(UTF8ToString(path), init)
      .then((response) => response.text().then((text) => {
        if (lengthBytesUTF8(text) > limit)
          hand(-1, "the account server's answer is too large");
        else
          hand(response.status, text);
      }))
      .catch((e) => hand(0, e && e.name === "TimeoutError"
                                ? "the account server took too long to answer"
                                : "the account server could not be reached: " + e));
});
// clang-format on

} // namespace

void WebFetch::send(const Request& request, Done done) {
  const int id = nextId++;
  // Stored before the script starts, because the answer is looked up by this id.
  pending()[id] = Pending{std::move(done), {}, request.answerLimit};
  kalimbaFetch(id, request.method.c_str(), request.path.c_str(), request.body.c_str(),
               request.bearerToken.c_str(), static_cast<double>(request.answerLimit));
}

std::optional<bool> WebFetch::originAnswered() {
  return answered;
}

char* WebFetch::answerBuffer(int id, std::size_t bytes) {
  auto it = pending().find(id);
  if (it == pending().end())
    return nullptr;
  // One byte more than the text, for the NUL that stringToUTF8 writes: a 5-byte answer takes 6, an
  // empty one takes 1. The address holds until finished(), as map entries do not move when others
  // come or go.
  it->second.answer.assign(bytes + 1, '\0');
  return it->second.answer.data();
}

void WebFetch::finished(int id, int status) {
  auto it = pending().find(id);
  if (it == pending().end())
    return;
  // Taken out of the table before the callback runs, so the callback may send a new request and a
  // second finish for this id finds nothing.
  Pending request = std::move(it->second);
  pending().erase(it);
  if (!request.answer.empty())
    request.answer.pop_back(); // the terminating NUL
  // -1: an answer came but could not be taken (past the limit).
  answered = status != 0;
  // Status 200 is passed on as 200; -1 becomes 0 with the reason as the body, though the origin
  // counts as having answered.
  request.done(Answer{std::max(status, 0), std::move(request.answer)});
}

} // namespace kalimba

// Called from the script by its name with a leading underscore; KEEPALIVE keeps the linker from
// dropping it.
extern "C" EMSCRIPTEN_KEEPALIVE char* kalimbaFetchBuffer(int id, int bytes) {
  return kalimba::WebFetch::answerBuffer(id, static_cast<std::size_t>(bytes));
}

extern "C" EMSCRIPTEN_KEEPALIVE void kalimbaFetchDone(int id, int status) {
  kalimba::WebFetch::finished(id, status);
}
