#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kalimba::auth {

// What the server sends for one request of a site file.
struct SiteAnswer {
  int status = 404;
  std::string body;
  std::string contentType = "text/plain; charset=utf-8";
  // The body is gzip-compressed (Content-Encoding: gzip).
  bool gzip = false;
};

// The files of a web site under one folder, answered by URL path. Only regular files inside the
// folder are ever read: a path with a dot segment (".", "..", hidden files), a backslash or a
// control character is refused before it reaches the file system, and a symbolic link that
// leads out of the folder is refused after the path is resolved. A folder's path gives its
// index.html. The WebAssembly and the packed content (.data) go out gzip-compressed to a client
// that takes it (text is compressed by the HTTP library); the compressed bytes are kept
// until the file changes. Safe to call from several threads.
class SiteFiles {
public:
  // Throws AuthError kInvalidArgument when `root` is not a folder.
  explicit SiteFiles(const std::filesystem::path& root);

  // `path` is the decoded URL path ("/", "/kalimba.wasm").
  SiteAnswer get(std::string_view path, bool acceptsGzip) const;

  static std::string contentTypeOf(const std::filesystem::path& file);

private:
  struct Compressed {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    std::shared_ptr<const std::string> bytes;
  };

  std::filesystem::path root_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, Compressed> compressed_;
};

} // namespace kalimba::auth
