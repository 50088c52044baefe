/*
 * Turns a URL path into the bytes, type and encoding to send. The path is checked as text first,
 * then joined to the root, resolved through links and checked again, and only then is the file
 * opened. Refusals and unreadable files get the same 404, while a compression failure is thrown as
 * AuthError. Gzipped bodies are cached under the resolved path, the one state that threads share,
 * and mutex_ is held just for the lookup and the store.
 */
#include "platform/auth/site_files.h"

#include <zlib.h>

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/auth/auth_service.h"

namespace kalimba::auth {

namespace {

// Site files are small: a bigger one is not read into memory.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

bool safeSegment(std::string_view segment) {
  if (segment.empty() || segment.front() == '.')
    return false;
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would compare as negative and
  // be refused as control characters.
  for (char c : segment)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return false;
  return true;
}

// The path below the root, or empty when it is refused.
std::filesystem::path relativePathOf(std::string_view path) {
  if (path.empty() || path.front() != '/')
    return {};
  std::filesystem::path relative;
  std::size_t at = 1;
  // "/a/b.js" gives a/b.js and "/a/" gives a, while "/a//b" is refused for its empty middle
  // segment. "/" also gives an empty path, so the caller must tell it from a refusal.
  while (at <= path.size()) {
    auto slash = path.find('/', at);
    auto segment = path.substr(at, slash == std::string_view::npos ? slash : slash - at);
    if (slash == std::string_view::npos && segment.empty())
      break; // a trailing slash: the folder itself
    if (!safeSegment(segment))
      return {};
    relative /= std::filesystem::path(std::string(segment));
    if (slash == std::string_view::npos)
      break;
    at = slash + 1;
  }
  return relative;
}

// Compares whole components, so /srv/site-old is not taken to be inside /srv/site as a string
// prefix would be. Both paths must be canonical, and the root itself does not count as inside.
bool inside(const std::filesystem::path& root, const std::filesystem::path& file) {
  auto r = root.begin();
  auto f = file.begin();
  for (; r != root.end(); ++r, ++f)
    if (f == file.end() || *r != *f)
      return false;
  return f != file.end();
}

// The HTTP library in front compresses text, scripts, JSON and SVG itself (brotli or gzip, as the
// client takes): what it leaves alone, the WebAssembly and the packed content, is gzipped here.
bool compressedHere(std::string_view type) {
  return type == "application/wasm" || type == "application/octet-stream";
}

std::string gzipOf(const std::string& bytes) {
  z_stream z{};
  // 15 + 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw AuthError(kStorageFailure, "cannot start compressing");
  std::string out;
  // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can end the
  // stream; any result but Z_STREAM_END is an error.
  out.resize(deflateBound(&z, static_cast<uLong>(bytes.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Comes before the check so that zlib's state is freed when the throw follows.
  deflateEnd(&z);
  if (result != Z_STREAM_END)
    throw AuthError(kStorageFailure, "cannot compress a site file");
  return out;
}

SiteAnswer notFound() {
  SiteAnswer a;
  a.status = 404;
  a.body = "not found\n";
  return a;
}

} // namespace

SiteFiles::SiteFiles(const std::filesystem::path& root) {
  std::error_code error;
  // inside() compares against this path, so links in the root itself must be resolved here too.
  root_ = std::filesystem::canonical(root, error);
  if (error || !std::filesystem::is_directory(root_, error))
    throw AuthError(kInvalidArgument, "the site folder " + root.string() + " is not a folder");
}

std::string SiteFiles::contentTypeOf(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".css", "text/css; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".wav", "audio/wav"},
      {".data", "application/octet-stream"},
      {".ttf", "font/ttf"},
  }};
  auto extension = file.extension().string();
  // The match is case-sensitive: ".PNG" falls through to application/octet-stream, which
  // compressedHere also accepts.
  for (const auto& [ext, type] : kTypes)
    if (extension == ext)
      return std::string(type);
  return "application/octet-stream";
}

SiteAnswer SiteFiles::get(std::string_view path, bool acceptsGzip) const {
  auto relative = relativePathOf(path);
  if (relative.empty() && path != "/")
    return notFound();
  std::error_code error;
  auto file = root_ / relative;
  if (std::filesystem::is_directory(file, error))
    file /= "index.html";
  // Links are followed and their end must still lie inside the root.
  auto resolved = std::filesystem::canonical(file, error);
  if (error || !inside(root_, resolved) || !std::filesystem::is_regular_file(resolved, error))
    return notFound();
  // Size and time are taken before the content is read. If the file changes in between, the cache
  // entry carries the old stamp and the next request compresses anew.
  auto size = std::filesystem::file_size(resolved, error);
  auto modified = std::filesystem::last_write_time(resolved, error);
  // A failed file_size returns the largest uintmax_t, so the size test catches it even when
  // last_write_time has cleared the error.
  if (error || size > kMaxFileBytes)
    return notFound();

  SiteAnswer answer;
  answer.status = 200;
  answer.contentType = contentTypeOf(resolved);
  bool compress = acceptsGzip && compressedHere(answer.contentType);
  if (compress) {
    std::lock_guard lock(mutex_);
    auto found = compressed_.find(resolved.string());
    if (found != compressed_.end() && found->second.modified == modified &&
        found->second.size == size) {
      answer.body = *found->second.bytes;
      answer.gzip = true;
      return answer;
    }
  }
  std::ifstream in(resolved, std::ios::binary);
  if (!in.is_open())
    return notFound();
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad())
    return notFound();
  if (!compress) {
    answer.body = std::move(bytes);
    return answer;
  }
  // Reading and compressing run without the lock, so a large file does not hold up other requests.
  // Two threads may compress the same file at once; the later store replaces the earlier.
  auto gz = std::make_shared<const std::string>(gzipOf(bytes));
  {
    std::lock_guard lock(mutex_);
    compressed_[resolved.string()] = Compressed{modified, size, gz};
  }
  answer.body = *gz;
  answer.gzip = true;
  return answer;
}

} // namespace kalimba::auth
