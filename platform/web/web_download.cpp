/*
 * Reads a file whole into memory and passes the bytes, with a MIME type chosen from the file's
 * ending, to a script that wraps them in a blob and clicks a temporary link to it. An unreadable
 * file gives an error line and starts no download.
 */
#include "platform/web/web_download.h"

#include <emscripten.h>

#include <fstream>
#include <iterator>

namespace kalimba {

namespace {

// The bytes are copied out of the page's memory into the blob at once.
// clang-format off
EM_JS(void, kalimbaDownload, (const char* name, const char* type, const char* data, double size), {
  const blob = new Blob([HEAPU8.slice(data, data + size)], {type : UTF8ToString(type)});
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = UTF8ToString(name);
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
});
// clang-format on

const char* typeOf(const std::filesystem::path& file) {
  const std::string ending = file.extension().string();
  // The match is exact, so ".WAV" gets the general type at the end.
  if (ending == ".wav")
    return "audio/wav";
  if (ending == ".mp4")
    return "video/mp4";
  if (ending == ".webm")
    return "video/webm";
  return "application/octet-stream";
}

} // namespace

std::string WebDownload::save(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return file.filename().string() + " could not be read";
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (in.bad())
    return file.filename().string() + " could not be read";
  // `bytes` must live until this returns; the script has its own copy by then.
  kalimbaDownload(file.filename().c_str(), typeOf(file), bytes.data(),
                  static_cast<double>(bytes.size()));
  // Empty means handed to the browser; whether the user kept the file is not known here.
  return {};
}

} // namespace kalimba
