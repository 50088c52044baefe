/*
 * Checks which files of a site folder are handed out, with what type and compression, first by
 * calling SiteFiles directly and then over HTTP through a running AuthServer. Both levels use the
 * same folder on disk, which has a secret next to it and links leading in and out. The direct
 * tests pin exact statuses and bodies; the HTTP test covers what lies in between, such as
 * percent-encoding, header negotiation and the API routes that share the port.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/auth/auth_server.h"
#include "platform/auth/auth_service.h"
#include "platform/auth/site_files.h"
#include "tests/support/loopback_exchange.h"
#include "tests/support/temp_folder.h"

namespace kalimba::auth {
namespace {

// Binary mode keeps zero bytes and line ends as given. An existing file is replaced, and the
// temporary stream is closed by the end of the statement, so the next read sees the whole text.
void writeSiteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A site folder beside a secret it must never give away, with a link inside that leads to it.
struct SiteFixture {
  kalimba::testing::TempFolder folder{"site-files"};
  // Built from folder, so it must stay declared after it.
  std::filesystem::path site = folder / "site";

  SiteFixture() {
    writeSiteFile(site / "index.html", "<!doctype html><canvas></canvas>");
    writeSiteFile(site / "kalimba.js", std::string(4000, 'k'));
    // The explicit length 4 keeps the leading zero byte, which a plain literal would turn into an
    // empty string.
    writeSiteFile(site / "kalimba.wasm", std::string("\0asm", 4) + std::string(4000, '\0'));
    writeSiteFile(site / "pictures/home.png", "\x89PNG");
    writeSiteFile(site / "pictures/index.html", "pictures");
    writeSiteFile(site / ".hidden", "hidden");
    writeSiteFile(folder / "secret.txt", "secret");
    // Two links lead out, one straight to the secret and one to the folder around the site; the
    // third stays inside and must still be served.
    std::filesystem::create_symlink(folder / "secret.txt", site / "link-out.txt");
    std::filesystem::create_symlink(folder.path(), site / "folder-out");
    std::filesystem::create_symlink(site / "kalimba.js", site / "link-in.js");
  }
};

// Unpacks a gzip stream in one call. The added 16 makes zlib insist on a gzip header, so plain or
// zlib-wrapped bytes fail the test. Output is limited to 1 MiB: anything larger never reaches
// Z_STREAM_END and fails too. The EXPECTs do not stop the test, so a caller may get an empty or
// partial string back.
std::string gunzip(const std::string& bytes) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(SiteFiles, ServesFilesInsideTheFolderAndNothingOutsideIt) {
  SiteFixture f;
  SiteFiles files(f.site);
  struct Case {
    const char* path;
    int status;
    const char* type;
    std::string body;
  };
  // Dot segments are refused as such, not resolved: "/pictures/../index.html" would end at a page
  // that is served, yet it gets 404. Links are judged by where they lead, and a folder answers
  // with its index.html, with or without the final slash.
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<!doctype html><canvas></canvas>"},
      {"/index.html", 200, "text/html; charset=utf-8", "<!doctype html><canvas></canvas>"},
      {"/pictures/", 200, "text/html; charset=utf-8", "pictures"},
      {"/pictures", 200, "text/html; charset=utf-8", "pictures"},
      {"/pictures/home.png", 200, "image/png", "\x89PNG"},
      {"/link-in.js", 200, "text/javascript; charset=utf-8", std::string(4000, 'k')},
      {"/nothing.js", 404, nullptr, {}},
      {"/../secret.txt", 404, nullptr, {}},
      {"/pictures/../../secret.txt", 404, nullptr, {}},
      {"/pictures/../index.html", 404, nullptr, {}},
      {"/./index.html", 404, nullptr, {}},
      {"/..\\secret.txt", 404, nullptr, {}},
      {"/link-out.txt", 404, nullptr, {}},
      {"/folder-out/secret.txt", 404, nullptr, {}},
      {"/.hidden", 404, nullptr, {}},
      {"//etc/passwd", 404, nullptr, {}},
      {"relative.html", 404, nullptr, {}},
      {"", 404, nullptr, {}},
  };
  for (const auto& c : cases) {
    auto answer = files.get(c.path, false);
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_FALSE(answer.gzip) << c.path;
    // The refused cases have a null type, which must not reach a string comparison.
    if (c.status == 200) {
      EXPECT_EQ(answer.contentType, c.type) << c.path;
      EXPECT_EQ(answer.body, c.body) << c.path;
    }
    EXPECT_EQ(answer.body.find("secret"), std::string::npos) << c.path;
  }
  // The length 16 (11 + 1 + 4) carries the zero byte into the path. It is kept out of the table
  // because a const char* would end there and ask for "/index.html", which is served.
  auto nul = files.get(std::string("/index.html\0.png", 16), false);
  EXPECT_EQ(nul.status, 404);
  EXPECT_EQ(SiteFiles::contentTypeOf("kalimba.wasm"), "application/wasm");
  EXPECT_THROW(SiteFiles(f.site / "index.html"), AuthError);
  EXPECT_THROW(SiteFiles(f.folder / "missing"), AuthError);
}

TEST(SiteFiles, CompressesWasmAndDataAndNoticesAChangedFile) {
  SiteFixture f;
  SiteFiles files(f.site);
  auto wasm = files.get("/kalimba.wasm", true);
  ASSERT_TRUE(wasm.gzip);
  EXPECT_LT(wasm.body.size(), 200u);
  EXPECT_EQ(gunzip(wasm.body), std::string("\0asm", 4) + std::string(4000, '\0'));
  EXPECT_FALSE(files.get("/kalimba.wasm", false).gzip);
  // A picture is compressed already; text is left to the HTTP library.
  EXPECT_FALSE(files.get("/pictures/home.png", true).gzip);
  EXPECT_FALSE(files.get("/kalimba.js", true).gzip);

  // Written after SiteFiles was built, so files are not limited to those present at the start.
  writeSiteFile(f.site / "kalimba.data", "changed");
  auto data = files.get("/kalimba.data", true);
  ASSERT_TRUE(data.gzip);
  EXPECT_EQ(gunzip(data.body), "changed");
  // The new text also differs in length, 13 bytes against 7, so the check does not rest on the two
  // writes getting different file times.
  writeSiteFile(f.site / "kalimba.data", "changed again");
  EXPECT_EQ(gunzip(files.get("/kalimba.data", true).body), "changed again");
}

// The target goes out exactly as written, with no encoding or tidying, which the escape cases
// below need. Each header line in extra must bring its own line end, since the blank line that
// closes the request follows directly.
std::string siteGet(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n";
}

TEST(SiteFiles, TheAccountServerServesTheSiteBesideTheApi) {
  SiteFixture f;
  AuthServerOptions options;
  options.database = f.folder / "server/accounts.db";
  options.limits = PasswordLimits::minimum();
  options.threads = 2;
  options.site = f.site;
  options.log = [](const std::string&) {};
  AuthServer server(options);
  const int port = server.port();

  auto page = kalimba::testing::loopbackExchange(port, siteGet("/"));
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200")) << page;
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(page.find("Cross-Origin-Opener-Policy: same-origin"), std::string::npos);
  EXPECT_NE(page.find("<canvas>"), std::string::npos);

  // Every kind compressed once, by one of the two: never gzip inside gzip.
  for (const char* file : {"/kalimba.wasm", "/kalimba.js", "/index.html"}) {
    auto answer =
        kalimba::testing::loopbackExchange(port, siteGet(file, "Accept-Encoding: gzip\r\n"));
    const auto encoding = answer.find("Content-Encoding: gzip\r\n");
    EXPECT_NE(encoding, std::string::npos) << file;
    EXPECT_EQ(answer.find("Content-Encoding", encoding + 1), std::string::npos) << file;
    const auto body = answer.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << file;
    // The body is unpacked straight after the blank line, so this also needs it to arrive without
    // chunk framing.
    EXPECT_FALSE(gunzip(answer.substr(body + 4)).empty()) << file;
  }
  auto wasm = kalimba::testing::loopbackExchange(
      port, siteGet("/kalimba.wasm", "Accept-Encoding: gzip, br\r\n"));
  EXPECT_NE(wasm.find("Content-Type: application/wasm"), std::string::npos) << wasm;
  // A weight of 0 means gzip is not acceptable, so finding the word in the header is not enough.
  auto refused = kalimba::testing::loopbackExchange(
      port, siteGet("/kalimba.wasm", "Accept-Encoding: gzip;q=0\r\n"));
  EXPECT_EQ(refused.find("Content-Encoding"), std::string::npos);

  // Encoded and raw ways out of the folder, as a client may send them.
  for (const char* target : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
                             "/pictures/%2e%2e/%2e%2e/secret.txt", "/..%5csecret.txt",
                             "/link-out.txt", "/folder-out/secret.txt", "/index.html%00.png"}) {
    auto answer = kalimba::testing::loopbackExchange(port, siteGet(target));
    // Any 4xx will do here, whichever layer refuses the target. The search for "secret" also fails
    // on an error page that repeats the requested path, as most of these targets contain the word.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 4")) << target << ": " << answer.substr(0, 40);
    EXPECT_EQ(answer.find("secret"), std::string::npos) << target;
  }
  // The API is unchanged: an operation's GET is not taken for a file, a POST still works.
  auto me = kalimba::testing::loopbackExchange(port, siteGet("/v1/me"));
  EXPECT_NE(me.find("Content-Type: application/json"), std::string::npos) << me;
  std::string body = R"({"email":"web@b","password":"secret1"})";
  auto created = kalimba::testing::loopbackExchange(
      port, "POST /v1/users HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
            "Content-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_TRUE(created.starts_with("HTTP/1.1 200")) << created;
  // The same path answers 200 to a GET; files are not served to a POST.
  EXPECT_TRUE(kalimba::testing::loopbackExchange(
                  port, "POST /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                        "Content-Length: 2\r\n\r\n{}")
                  .starts_with("HTTP/1.1 404"));
}

} // namespace
} // namespace kalimba::auth
