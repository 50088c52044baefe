// The account server's reading of request bodies, and the client's reading of answers. The first
// byte picks the endpoint, the rest is the body. A body is refused only with a 4xx
// RequestRefused; one that is taken holds texts within the limits and writes back to itself. An
// answer is refused only with an AuthError.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/auth/auth_protocol.h"

namespace {

void authFuzzCheck(bool ok, const char* what) {
  if (!ok)
    throw std::logic_error(what);
}

bool authFuzzTextFits(const std::string& text) {
  return text.size() <= kalimba::auth::kMaxRequestText && text.find('\0') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalimba::auth;
  if (size == 0)
    return 0;
  auto endpoint = static_cast<AuthEndpoint>(data[0] % 8);
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    auto request = parseAuthRequest(endpoint, body);
    for (const auto* text : {&request.email, &request.password, &request.displayName,
                             &request.photoUrl, &request.token})
      authFuzzCheck(authFuzzTextFits(*text), "a text beyond the limits was taken");
    std::string written;
    switch (endpoint) {
    case AuthEndpoint::CreateUser:
    case AuthEndpoint::SignIn:
      written = requestJson({{"email", request.email}, {"password", request.password}});
      break;
    case AuthEndpoint::UpdateProfile:
      written = requestJson({{"displayName", request.displayName}, {"photoUrl", request.photoUrl}});
      break;
    case AuthEndpoint::SendReset:
      written = requestJson({{"email", request.email}});
      break;
    case AuthEndpoint::ConfirmReset:
      written = requestJson({{"token", request.token}, {"password", request.password}});
      break;
    default:
      written = "{}";
    }
    // What the client writes for a request the server took, the server takes as the same.
    auto again = parseAuthRequest(endpoint, written);
    authFuzzCheck(again.email == request.email && again.password == request.password &&
                      again.displayName == request.displayName &&
                      again.photoUrl == request.photoUrl && again.token == request.token,
                  "a request read back differs");
  } catch (const RequestRefused& e) {
    authFuzzCheck(e.status >= 400 && e.status < 500, "a refusal that is not a 4xx");
  }
  for (int status : {200, 401}) {
    try {
      (void)parseAuthAnswer(status, body);
    } catch (const AuthError&) {
    }
  }
  return 0;
}
