/*
 * Turns request and answer bodies into structs and back for both ends of the account protocol. On
 * the server a body passes parseAuthRequest, which holds it to a table of the endpoint's members,
 * and results leave through userJson, songJson or songListJson, or through errorJson with the
 * status from httpStatusOf. On the client requestJson and songRequestJson write the bodies, and
 * the parse...Answer functions read the replies, turning a refusal back into an AuthError with the
 * server's code. Nothing is kept between calls but one constant table, so several threads may call
 * in at once.
 */
#include "platform/auth/auth_protocol.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace kalimba::auth {

namespace {

// What one endpoint takes: fields[i] is where the value of the JSON member names[i] is stored, so
// the two lists must have the same length and order.
struct EndpointMembers {
  AuthEndpoint endpoint;
  std::vector<std::string AuthRequest::*> fields;
  std::vector<const char*> names;
  std::vector<const char*> optional; // of names
  bool revision = false;             // also takes a whole number "revision"
};

// The row is picked by position, the enumerator's number, so the rows must stand in the order of
// AuthEndpoint: GetSong is 9 and takes the tenth row. A row out of place would apply another
// endpoint's members; an enumerator past the last row makes at() throw.
const EndpointMembers& membersOf(AuthEndpoint endpoint) {
  static const std::vector<EndpointMembers> table = {
      {AuthEndpoint::CreateUser,
       {&AuthRequest::email, &AuthRequest::password, &AuthRequest::displayName},
       {"email", "password", "displayName"},
       {"displayName"}},
      {AuthEndpoint::SignIn,
       {&AuthRequest::email, &AuthRequest::password},
       {"email", "password"},
       {}},
      {AuthEndpoint::SignOut, {}, {}, {}},
      {AuthEndpoint::CurrentUser, {}, {}, {}},
      {AuthEndpoint::UpdateProfile,
       {&AuthRequest::displayName, &AuthRequest::photoUrl},
       {"displayName", "photoUrl"},
       {}},
      {AuthEndpoint::SendVerification, {}, {}, {}},
      {AuthEndpoint::SendReset, {&AuthRequest::email}, {"email"}, {}},
      {AuthEndpoint::ConfirmReset,
       {&AuthRequest::token, &AuthRequest::password},
       {"token", "password"},
       {}},
      {AuthEndpoint::ListSongs, {}, {}, {}},
      {AuthEndpoint::GetSong, {&AuthRequest::name}, {"name"}, {}},
      {AuthEndpoint::PutSong, {&AuthRequest::name, &AuthRequest::text}, {"name", "text"}, {}, true},
      {AuthEndpoint::DeleteSong, {&AuthRequest::name}, {"name"}, {}, true},
      {AuthEndpoint::GetSettings, {}, {}, {}},
      {AuthEndpoint::PutSettings, {&AuthRequest::text}, {"text"}, {}, true},
      {AuthEndpoint::ConfirmVerification, {&AuthRequest::token}, {"token"}, {}},
  };
  return table.at(static_cast<std::size_t>(endpoint));
}

// For members the client cannot do without: one that is absent or not a string makes the whole
// answer a kProtocolFailure instead of passing as empty text.
std::string protocolText(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string())
    throw AuthError(kProtocolFailure, std::string("the server's answer has no text ") + name);
  return it->get<std::string>();
}

} // namespace

// Only PutSong gets the large limit. PutSettings carries a text too, but its whole body has to fit
// kMaxRequestBody.
std::size_t bodyLimitOf(AuthEndpoint endpoint) {
  return endpoint == AuthEndpoint::PutSong ? kMaxSongBody : kMaxRequestBody;
}

// Checks run from cheap to detailed: size, syntax, unknown members, then each expected member. The
// first one that fails decides the answer, and no half-filled request is ever returned.
AuthRequest parseAuthRequest(AuthEndpoint endpoint, std::string_view body) {
  const auto& members = membersOf(endpoint);
  AuthRequest request;
  if (body.size() > bodyLimitOf(endpoint))
    throw RequestRefused(413, "the body is too large");
  // Only endpoints without text members may leave the body out; for the others an empty body goes
  // on to the parser and is refused as not JSON.
  if (members.fields.empty() && body.empty())
    return request;
  // The last argument turns parser exceptions off: bad syntax, and strings that are not valid
  // UTF-8, come back as a discarded value, which is tested next.
  auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded())
    throw RequestRefused(400, "the body is not JSON");
  if (!json.is_object())
    throw RequestRefused(400, "the body is not a JSON object");
  // Unknown members are refused rather than skipped, so a misspelt "displayname" is reported and
  // not silently lost. The name is cut to 64 bytes to keep the answer short; a cut through a
  // multi-byte character is mended by errorJson's replacing dump.
  for (const auto& [key, value] : json.items()) {
    bool known = false;
    for (const char* name : members.names)
      known = known || key == name;
    known = known || (members.revision && key == "revision");
    if (!known)
      throw RequestRefused(400, "unknown member " + key.substr(0, 64));
  }
  for (std::size_t i = 0; i < members.fields.size(); ++i) {
    auto it = json.find(members.names[i]);
    bool optional = false;
    // Compares the characters through string_view; comparing the two const char* themselves would
    // compare addresses.
    for (const char* name : members.optional)
      optional = optional || std::string_view(name) == members.names[i];
    // An optional member left out keeps the empty string of AuthRequest, so later code sees "left
    // out" and "empty" as the same. One that is present still has to pass the checks below.
    if (it == json.end() && optional)
      continue;
    if (it == json.end())
      throw RequestRefused(400, std::string("missing member ") + members.names[i]);
    if (!it->is_string())
      throw RequestRefused(400, std::string("member ") + members.names[i] + " is not a string");
    const auto& text = it->get_ref<const std::string&>();
    // Tells the song or settings text from the short members by its target field, not by its JSON
    // name.
    const bool song = members.fields[i] == &AuthRequest::text;
    if (text.size() > (song ? kMaxSongBody : kMaxRequestText))
      throw RequestRefused(400, std::string("member ") + members.names[i] + " is too long",
                           kTooLong);
    // JSON can spell a NUL as an escape, so the parsed value is searched, not the raw body.
    if (text.find('\0') != std::string::npos)
      throw RequestRefused(400, std::string("member ") + members.names[i] + " holds a NUL");
    request.*members.fields[i] = text;
  }
  if (members.revision) {
    auto it = json.find("revision");
    if (it == json.end())
      throw RequestRefused(400, "missing member revision");
    // The parser stores only whole numbers from 0 up as unsigned, so -1, 1.0 and "1" are all
    // refused here, and so is a number too large for 64 bits, which it stores as floating point.
    if (!it->is_number_unsigned())
      throw RequestRefused(400, "member revision is not a whole number");
    auto revision = it->get<std::uint64_t>();
    // The upper half of the unsigned range does not fit long long: 9223372036854775807 passes, one
    // more is refused instead of turning negative in the cast.
    if (revision > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
      throw RequestRefused(400, "member revision is too large");
    request.revision = static_cast<long long>(revision);
  }
  return request;
}

// The prefix has to match exactly, its one space included; whatever follows is returned as it is.
// Another scheme, an absent header and "Bearer " with nothing after it all give the empty string.
std::string bearerToken(std::string_view header) {
  constexpr std::string_view prefix = "Bearer ";
  if (!header.starts_with(prefix))
    return {};
  header.remove_prefix(prefix.size());
  return std::string(header);
}

// Several codes share a status: 409 is both an address in use and a song conflict. The client
// therefore goes by the code in the body, not by the status. Codes not listed count as the
// server's own failure, 500.
int httpStatusOf(int errorCode) {
  switch (errorCode) {
  case kEmailInUse:
    return 409;
  case kWrongPassword:
  case kNotSignedIn:
    return 401;
  case kUserNotFound:
    return 404;
  case kWeakPassword:
  case kInvalidArgument:
  case kInvalidToken:
  case kTooLong:
  case kInvalidEmail:
  case kInvalidName:
    return 400;
  case kTooManyAttempts:
    return 429;
  case kSongConflict:
    return 409;
  case kSongTooLarge:
    return 413;
  case kInvalidSongName:
  case kInvalidSong:
  case kInvalidSettings:
  case kTooManySongs:
    return 400;
  case kSongNotFound:
    return 404;
  default:
    return 500;
  }
}

// The replacing error handler puts U+FFFD for bytes that are not UTF-8, where a plain dump would
// throw. That matters here because the server calls this inside its catch blocks, and the message
// may quote what a client sent.
std::string errorJson(int code, std::string_view message) {
  nlohmann::json json;
  json["error"] = {{"code", code}, {"message", std::string(message)}};
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string userJson(const User& user, std::string_view session) {
  nlohmann::json json;
  json["user"] = {{"userId", user.userId},
                  {"email", user.email},
                  {"displayName", user.displayName},
                  {"photoUrl", user.photoUrl},
                  {"emailVerified", user.emailVerified}};
  // With no session given the member is left out, not sent empty: signing up and signing in pass a
  // token, while reading or changing the profile does not.
  if (!session.empty())
    json["session"] = std::string(session);
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string requestJson(std::initializer_list<std::pair<const char*, std::string_view>> members) {
  // Starts as an object so that an empty list gives {}; a default json value would be written as
  // null, which parseAuthRequest refuses.
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [name, value] : members)
    json[name] = std::string(value);
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Returns only for status 200; every other status ends in an exception, and songAnswer relies on
// that. A 200 answer without a user, such as {}, is valid and leaves AuthAnswer::user unset.
AuthAnswer parseAuthAnswer(int status, std::string_view body) {
  auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object())
    throw AuthError(kProtocolFailure,
                    "the server answered " + std::to_string(status) + " without JSON");
  if (status != 200) {
    auto error = json.find("error");
    // An error without a whole-number code did not come from errorJson, perhaps from a proxy in
    // between, so it is reported by its HTTP status alone.
    if (error == json.end() || !error->is_object() || !error->contains("code") ||
        !(*error)["code"].is_number_integer())
      throw AuthError(kProtocolFailure, "the server answered " + std::to_string(status));
    auto message = error->contains("message") && (*error)["message"].is_string()
                       ? (*error)["message"].get<std::string>()
                       : std::string("refused");
    throw AuthError((*error)["code"].get<int>(), message);
  }
  AuthAnswer answer;
  if (auto user = json.find("user"); user != json.end()) {
    if (!user->is_object())
      throw AuthError(kProtocolFailure, "the server's user is not an object");
    User u;
    u.userId = protocolText(*user, "userId");
    u.email = protocolText(*user, "email");
    u.displayName = protocolText(*user, "displayName");
    u.photoUrl = protocolText(*user, "photoUrl");
    auto verified = user->find("emailVerified");
    // More lenient than the texts above: a missing or non-boolean emailVerified reads as not
    // verified.
    u.emailVerified = verified != user->end() && verified->is_boolean() && verified->get<bool>();
    answer.user = std::move(u);
  }
  if (auto session = json.find("session"); session != json.end() && session->is_string())
    answer.session = session->get<std::string>();
  return answer;
}

namespace {

// The text is optional so that lists and the answers to changes stay small; songOf accepts both
// shapes.
nlohmann::json songObject(const SongRecord& song, bool withText) {
  nlohmann::json json = {
      {"name", song.name}, {"revision", song.revision}, {"deleted", song.deleted}};
  if (withText)
    json["text"] = song.text;
  return json;
}

// The JSON of a 200 answer; a refusal throws as parseAuthAnswer does.
nlohmann::json songAnswer(int status, std::string_view body) {
  // The result is dropped because this call always throws for a status other than 200; parsing
  // below happens for 200 answers only.
  if (status != 200)
    parseAuthAnswer(status, body);
  auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object())
    throw AuthError(kProtocolFailure, "the server's song answer is not JSON");
  return json;
}

SongRecord songOf(const nlohmann::json& json) {
  if (!json.is_object())
    throw AuthError(kProtocolFailure, "the server's song is not an object");
  SongRecord song;
  song.name = protocolText(json, "name");
  auto revision = json.find("revision");
  auto deleted = json.find("deleted");
  // Both members are required: without the revision the client could not name the base of its next
  // change, and without the flag it could not tell a tombstone from a song.
  if (revision == json.end() || !revision->is_number_integer() || deleted == json.end() ||
      !deleted->is_boolean())
    throw AuthError(kProtocolFailure, "the server's song has no revision");
  song.revision = revision->get<long long>();
  song.deleted = deleted->get<bool>();
  // An absent text is normal, as in lists, and leaves song.text untouched; a text that is present
  // but not a string is an error.
  if (json.contains("text"))
    song.text = protocolText(json, "text");
  return song;
}

} // namespace

std::string songJson(const SongRecord& song, bool withText) {
  nlohmann::json json;
  json["song"] = songObject(song, withText);
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string songListJson(const std::vector<SongRecord>& songs) {
  nlohmann::json json;
  // Set before the loop so that an account without songs gives [] and not a missing member, which
  // parseSongListAnswer would reject.
  json["songs"] = nlohmann::json::array();
  for (const auto& song : songs)
    json["songs"].push_back(songObject(song, false));
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// With a text the body fits PutSong, with a null pointer DeleteSong. The name is always written,
// so it does not fit PutSettings, which refuses unknown members.
std::string songRequestJson(const std::string& name, const std::string* text, long long revision) {
  nlohmann::json json = {{"name", name}, {"revision", revision}};
  if (text)
    json["text"] = *text;
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

SongRecord parseSongAnswer(int status, std::string_view body) {
  auto json = songAnswer(status, body);
  auto song = json.find("song");
  if (song == json.end())
    throw AuthError(kProtocolFailure, "the server's answer has no song");
  return songOf(*song);
}

// One malformed record fails the whole list, so a caller never takes a partial list for the
// complete one.
std::vector<SongRecord> parseSongListAnswer(int status, std::string_view body) {
  auto json = songAnswer(status, body);
  auto songs = json.find("songs");
  if (songs == json.end() || !songs->is_array())
    throw AuthError(kProtocolFailure, "the server's answer has no list of songs");
  std::vector<SongRecord> out;
  for (const auto& song : *songs)
    out.push_back(songOf(song));
  return out;
}

} // namespace kalimba::auth
