#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/auth/auth_service.h"

namespace kalimba::auth {

struct RemoteAuthOptions {
  // "http://127.0.0.1:8080" or "https://host:port". Plain HTTP is refused for a host that is not
  // loopback.
  std::string serverUrl;
  // Holds the session file (and inbox/ for push messages).
  std::filesystem::path dataFolder;
  // Certificates to trust for HTTPS instead of the system's.
  std::optional<std::filesystem::path> caCertificates;
  // Threads that wait for the server's answers.
  int threads = 2;
};

// The service spoken to over HTTP (a `kalimba account-server`). Throws AuthError
// kInvalidArgument for a URL it cannot use or will not use in plain HTTP.
std::shared_ptr<AuthService> makeRemoteAuthService(const RemoteAuthOptions& options);

} // namespace kalimba::auth
