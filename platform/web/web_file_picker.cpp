/*
 * Opens the browser's file chooser and stores the chosen file in a folder. pick() records the
 * folder, limit and callback under an id. Once a file is chosen, the script asks buffer() for
 * memory, fills it with the name and the content, and calls picked(), which writes the file and
 * reports its path or an error. Closing the chooser without a choice does not run the callback. A
 * file over the limit is refused by its size, before its content is read.
 */
#include "platform/web/web_file_picker.h"

#include <emscripten.h>

#include <map>
#include <string_view>
#include <utility>

#include "platform/data/file_ops.h"

namespace kalimba {

namespace {

struct Pending {
  std::filesystem::path folder;
  std::size_t limit = 0;
  WebFilePicker::Done done;
  std::string data; // the name, a NUL, the bytes
};

std::map<int, Pending>& pending() {
  static std::map<int, Pending> picks;
  return picks;
}

int nextId = 1;

// Status 0: read whole; 1: past the limit; 2: the browser could not read it.
// clang-format off
EM_JS(void, kalimbaPickFile, (int id, const char* accept, double limit), {
  const picker = document.createElement("input");
  picker.type = "file";
  picker.accept = UTF8ToString(accept);
  picker.addEventListener("change", () => {
    const file = picker.files[0];
    if (!file)
      return;
    const hand = (status, bytes) => {
      const nameBytes = lengthBytesUTF8(file.name);
      const at = Module._kalimbaPickedBuffer(id, nameBytes, bytes ? bytes.length : 0);
      if (!at)
        return;
      stringToUTF8(file.name, at, nameBytes + 1);
      if (bytes)
        HEAPU8.set(bytes, at + nameBytes + 1);
      Module._kalimbaPicked(id, status);
    };
    if (file.size > limit)
      hand(1, null);
    else
      file.arrayBuffer().then((data) => hand(0, new Uint8Array(data)), () => hand(2, null));
  });
  picker.click();
});
// clang-format on

} // namespace

void WebFilePicker::pick(const std::string& accept, std::filesystem::path folder, std::size_t limit,
                         Done done) {
  const int id = nextId++;
  pending()[id] = Pending{std::move(folder), limit, std::move(done), {}};
  kalimbaPickFile(id, accept.c_str(), static_cast<double>(limit));
}

std::string WebFilePicker::safeName(std::string name) {
  // Works byte by byte, so a letter outside ASCII becomes one '_' for each of its UTF-8 bytes. A
  // slash becomes '_' too, so the name cannot lead into another folder.
  for (char& c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view(" ._-()").find(c) != std::string_view::npos;
    if (!kept)
      c = '_';
  }
  // Neither hidden nor a folder's own name.
  if (name.empty() || name.front() == '.')
    name.insert(0, "file");
  // An empty name has become "file" by now, and ".mid" has become "file.mid".
  return name;
}

char* WebFilePicker::buffer(int id, std::size_t nameBytes, std::size_t bytes) {
  auto it = pending().find(id);
  if (it == pending().end())
    return nullptr;
  // The name, its NUL and the content in one block: a 5-byte name and 100 bytes of content take
  // 106. A refused or unreadable file has no content part, just the name and the NUL.
  it->second.data.assign(nameBytes + 1 + bytes, '\0');
  return it->second.data.data();
}

void WebFilePicker::picked(int id, int status) {
  auto it = pending().find(id);
  if (it == pending().end())
    return;
  // Removed before the callback runs, so the callback may start another pick and a repeated call
  // for this id does nothing.
  Pending pick = std::move(it->second);
  pending().erase(it);
  // The first NUL ends the name. The content may hold NULs of its own, so it is taken by position.
  const std::size_t end = pick.data.find('\0');
  const std::string name = pick.data.substr(0, end);
  if (status == 1) {
    // Whole KB, rounded down: a limit of 1536 bytes reads as 1 KB.
    pick.done({}, name + " is larger than " + std::to_string(pick.limit / 1024) + " KB");
    return;
  }
  if (status != 0) {
    pick.done({}, name + " could not be read");
    return;
  }
  // A view into `pick.data`, which must stay unchanged until the write is done. For an empty file,
  // end + 1 equals the length of the data, which substr allows and answers with an empty view.
  const std::string_view bytes = std::string_view(pick.data).substr(end + 1);
  // The made-over name is for the path; the error messages show the name the browser gave.
  const std::filesystem::path file = pick.folder / safeName(name);
  try {
    std::filesystem::create_directories(pick.folder);
    const std::string_view pieces[] = {bytes};
    // An existing file is kept, so this one may land under a numbered name; the returned number is
    // what numberedPath() needs to report the file really written.
    const int number = writeFileAtomically(file, pieces, Existing::Keep);
    pick.done(numberedPath(file, number), "");
  } catch (const std::exception& e) {
    pick.done({}, name + " could not be kept: " + e.what());
  }
}

} // namespace kalimba

extern "C" EMSCRIPTEN_KEEPALIVE char* kalimbaPickedBuffer(int id, int nameBytes, int bytes) {
  return kalimba::WebFilePicker::buffer(id, static_cast<std::size_t>(nameBytes),
                                        static_cast<std::size_t>(bytes));
}

extern "C" EMSCRIPTEN_KEEPALIVE void kalimbaPicked(int id, int status) {
  kalimba::WebFilePicker::picked(id, status);
}
