#pragma once

// The JSON the account server and its client exchange. Requests:
//   POST   /v1/users                    {"email","password"[,"displayName"]} -> {"user","session"}
//   POST   /v1/sessions                 {"email","password"}        -> {"user","session"}
//   DELETE /v1/session                  (Authorization: Bearer)     -> {}
//   GET    /v1/me                       (Authorization: Bearer)     -> {"user"}
//   PATCH  /v1/me                       {"displayName","photoUrl"}  -> {"user"}
//   POST   /v1/me/verification          (Authorization: Bearer)     -> {}
//   POST   /v1/password-resets          {"email"}                   -> {}
//   POST   /v1/password-resets/confirm  {"token","password"}        -> {}
//   GET    /v1/me/songs                 (Authorization: Bearer)     -> {"songs":[record]}
//   POST   /v1/me/songs/get             {"name"}                    -> {"song":record+"text"}
//   PUT    /v1/me/songs                 {"name","text","revision"}  -> {"song":record}
//   DELETE /v1/me/songs                 {"name","revision"}         -> {"song":record}
//   GET    /v1/me/settings              (Authorization: Bearer)     -> {"song":record+"text"}
//   PUT    /v1/me/settings              {"text","revision"}         -> {"song":record}
// where a record is {"name","revision","deleted"} and "revision" of a request the revision the
// change was made on (a whole number).
// A refusal is {"error":{"code":N,"message":"..."}} with the HTTP status of its code.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/auth/auth_service.h"

namespace kalimba::auth {

enum class AuthEndpoint {
  CreateUser,
  SignIn,
  SignOut,
  CurrentUser,
  UpdateProfile,
  SendVerification,
  SendReset,
  ConfirmReset,
  ListSongs,
  GetSong,
  PutSong,
  DeleteSong,
  GetSettings,
  PutSettings,
  ConfirmVerification,
};

// What a request body may hold at most, and each text in it. The server stops reading a body at
// its route's limit (bodyLimitOf), chunked or not.
inline constexpr std::size_t kMaxRequestBody = 16 * 1024;
inline constexpr std::size_t kMaxRequestText = 1024;
// A song's text, JSON-escaped, fits: every byte of a song of SongLimits' default size could take
// six.
inline constexpr std::size_t kMaxSongBody = 2 * 1024 * 1024;
std::size_t bodyLimitOf(AuthEndpoint endpoint);
// What the client reads of an answer at most: a user and a session are small; a song, or the
// list of an account's songs, takes up to kMaxSongBody.
inline constexpr std::size_t kMaxAnswerBody = 64 * 1024;

struct AuthRequest {
  std::string email;
  std::string password;
  std::string displayName;
  std::string photoUrl;
  std::string token;
  std::string name;
  std::string text; // up to kMaxSongBody
  long long revision = 0;
};

// A request the server refuses as malformed, with the HTTP status of the answer (4xx) and the
// service's code it carries.
struct RequestRefused : std::runtime_error {
  RequestRefused(int httpStatus, const std::string& message, int errorCode = kInvalidArgument)
      : std::runtime_error(message), status(httpStatus), code(errorCode) {}
  int status;
  int code;
};

// Reads the body of a request to `endpoint`: a JSON object with the members the endpoint takes
// (each needed but the optional ones) and no others, each a string of valid UTF-8 without NUL,
// at most kMaxRequestText bytes (kTooLong past that). Endpoints without members take an empty
// body or {}. Throws RequestRefused.
AuthRequest parseAuthRequest(AuthEndpoint endpoint, std::string_view body);

// The session token of an "Authorization: Bearer <token>" header, or empty.
std::string bearerToken(std::string_view header);

int httpStatusOf(int errorCode);
std::string errorJson(int code, std::string_view message);
std::string userJson(const User& user, std::string_view session = {});

// The client's reading of an answer: the user (and session) of a 200 answer, or the AuthError of
// a refusal. Anything else is kProtocolFailure.
struct AuthAnswer {
  std::optional<User> user;
  std::string session;
};
AuthAnswer parseAuthAnswer(int status, std::string_view body);

std::string songJson(const SongRecord& song, bool withText);
std::string songListJson(const std::vector<SongRecord>& songs);
std::string songRequestJson(const std::string& name, const std::string* text, long long revision);
// The client's reading of a song answer; refusals as parseAuthAnswer.
SongRecord parseSongAnswer(int status, std::string_view body);
std::vector<SongRecord> parseSongListAnswer(int status, std::string_view body);

std::string requestJson(std::initializer_list<std::pair<const char*, std::string_view>> members);

} // namespace kalimba::auth
