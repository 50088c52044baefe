// An account's address confirmed with the code of its verification mail, through either driver:
// embedded in a data folder, or the account server on loopback spoken to by the HTTP client.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/auth/auth_server.h"
#include "platform/auth/remote_auth_service.h"
#include "tests/platform/auth/auth_test_support.h"
#include "tests/support/mail_code.h"
#include "tests/support/temp_folder.h"

namespace kalimba::auth {
namespace {

using testing::codeOf;
using testing::FakeAuthClock;

enum class Through { Embedded, Remote };

// Each TEST_P below runs once per driver and speaks only to the AuthService interface; the
// constructor alone knows which driver answers and where its mails land.
class EmailVerification : public ::testing::TestWithParam<Through> {
protected:
  EmailVerification() {
    if (GetParam() == Through::Embedded) {
      service = testing::readyService(testing::quickOptions(folder / "device", clock));
      outbox = folder / "device/outbox";
      return;
    }
    // The server is built before the client because the client needs its URL. With the embedded
    // driver this pointer stays null.
    server = std::make_unique<AuthServer>(testing::quietServerOptions(folder.path(), clock));
    outbox = folder / "server/outbox";
    RemoteAuthOptions remote;
    remote.serverUrl = server->url();
    remote.dataFolder = folder / "device";
    remote.threads = 0;
    service = makeRemoteAuthService(remote);
  }

  std::string newestCode() const { return kalimba::testing::mailCode(newestMail()); }
  std::string newestMail() const { return kalimba::testing::newestMail(outbox); }
  int verify(const std::string& code) { return codeOf(service->verifyEmail(code)); }

  // Members are destroyed in reverse order: the service goes before the server it talks to, and
  // the folder goes last, after everything that keeps files in it.
  kalimba::testing::TempFolder folder{"email-verification"};
  FakeAuthClock clock;
  std::unique_ptr<AuthServer> server;
  std::shared_ptr<AuthService> service;
  std::filesystem::path outbox;
};

TEST_P(EmailVerification, TheMailsCodeMarksOnlyItsOwnAccountVerifiedOnce) {
  ASSERT_EQ(codeOf(service->createUser("bob@example.org", "secret1")), 0);
  ASSERT_EQ(codeOf(service->sendEmailVerification()), 0);
  // Read before Ann's mail is sent, as newestCode sees only the latest mail in the outbox both
  // accounts share.
  const std::string bobs = newestCode();
  ASSERT_EQ(codeOf(service->signOut()), 0);
  ASSERT_EQ(codeOf(service->createUser("ann@example.org", "secret1")), 0);
  EXPECT_EQ(verify("whatever"), kInvalidToken) << "no mail sent for this account";
  ASSERT_EQ(codeOf(service->sendEmailVerification()), 0);
  const std::string mail = newestMail();
  const std::string code = kalimba::testing::mailCode(mail);
  EXPECT_NE(mail.find("enter this code in the app"), std::string::npos) << mail;
  ASSERT_EQ(code.size(), 64u) << mail;

  // Bob's code is unspent and in date, so only its owner can be the reason for the refusal. The
  // failed try must also leave Ann's own code usable for the step after it.
  EXPECT_EQ(verify(bobs), kInvalidToken) << "another account's code";
  EXPECT_FALSE(service->currentUser()->emailVerified);
  auto done = service->verifyEmail(code);
  ASSERT_EQ(codeOf(done), 0);
  EXPECT_TRUE(done->result().emailVerified);
  EXPECT_TRUE(service->currentUser()->emailVerified);
  EXPECT_EQ(verify(code), kInvalidToken) << "used up";

  // Kept by the service: a new sign-in reads it back.
  ASSERT_EQ(codeOf(service->signOut()), 0);
  ASSERT_EQ(codeOf(service->signInWithCredential({"ann@example.org", "secret1"})), 0);
  EXPECT_TRUE(service->currentUser()->emailVerified);
  ASSERT_EQ(codeOf(service->signOut()), 0);
  // The code is still unspent here, yet with nobody signed in the answer is about the missing
  // session and not about the code.
  EXPECT_EQ(verify(bobs), kNotSignedIn);
  ASSERT_EQ(codeOf(service->signInWithCredential({"bob@example.org", "secret1"})), 0);
  EXPECT_FALSE(service->currentUser()->emailVerified);
}

TEST_P(EmailVerification, ACodeExpiresAfterADayAndMailsAreLimited) {
  ASSERT_EQ(codeOf(service->createUser("ann@example.org", "secret1")), 0);
  ASSERT_EQ(codeOf(service->sendEmailVerification()), 0);
  const std::string old = newestCode();
  // Exactly 86400 seconds: a code is already dead at the moment its day is over.
  clock.advance(24 * 3600);
  EXPECT_EQ(verify(old), kInvalidToken);
  // The mail sent a day ago no longer counts towards the limit, so three more go out and the
  // fourth is refused. That refusal leaves the newest code valid, as the last check shows.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(codeOf(service->sendEmailVerification()), 0);
  EXPECT_EQ(codeOf(service->sendEmailVerification()), kTooManyAttempts);
  EXPECT_EQ(verify(newestCode()), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, EmailVerification,
                         ::testing::Values(Through::Embedded, Through::Remote),
                         [](const ::testing::TestParamInfo<Through>& p) {
                           // Becomes the end of the test's name, so a failure tells which driver
                           // it came from.
                           return p.param == Through::Embedded ? "Embedded" : "Remote";
                         });

} // namespace
} // namespace kalimba::auth
