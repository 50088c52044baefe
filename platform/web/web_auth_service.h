#pragma once

#include <filesystem>
#include <memory>

#include "platform/auth/auth_service.h"

namespace kalimba::auth {

// The account service of the origin that served the page (its `kalimba account-server`), over
// the browser's fetch (WebFetch): the same requests as the desktop's HTTP client, each answered
// later on the main thread. The session is kept in `dataFolder`/web-session.
std::shared_ptr<AuthService> makeWebAuthService(const std::filesystem::path& dataFolder);

} // namespace kalimba::auth
