#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/auth/embedded_auth_service.h"
#include "tests/support/mail_code.h"
#include "tests/support/temp_folder.h"

namespace kalimba::testing {

// The real embedded service on a fresh store in a folder of its own, hashing with the cheapest
// limits on the calling thread, so every operation is complete when its call returns.
struct EmbeddedService {
  EmbeddedService() {
    auth::EmbeddedAuthOptions options;
    options.dataFolder = folder.path();
    options.limits = auth::PasswordLimits::minimum();
    options.hashThreads = 0;
    service = auth::makeEmbeddedAuthService(options);
  }

  // An account made on the service directly, then signed out.
  void addAccount(const std::string& email, const std::string& password) {
    if (service->checkDependencies() != auth::DependencyStatus::Available)
      service->fixDependencies();
    service->createUser(email, password);
    service->signOut();
  }
  // Confirms the signed-in account's address with the code of a verification mail.
  void verifySignedIn() {
    service->sendEmailVerification();
    service->verifyEmail(mailCode(newestMail(folder.path() / "outbox")));
  }
  // The subjects of the mail written so far, in no particular order.
  std::vector<std::string> mail() const {
    std::vector<std::string> subjects;
    const auto outbox = folder.path() / "outbox";
    if (!std::filesystem::is_directory(outbox))
      return subjects;
    for (const auto& entry : std::filesystem::directory_iterator(outbox)) {
      const std::string text = readTextFile(entry.path());
      const auto at = text.find("Subject: ");
      subjects.push_back(
          at == std::string::npos ? "" : text.substr(at + 9, text.find('\r', at) - at - 9));
    }
    return subjects;
  }

  TempFolder folder{"kalimba-accounts"};
  std::shared_ptr<auth::AuthService> service;
};

} // namespace kalimba::testing
