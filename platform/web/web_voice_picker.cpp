/*
 * Each pick stores its callback under a fresh id, and the page's script carries that id through
 * the browser's asynchronous choice and read. The script answers through kalimbaVoicePicked with a
 * path or an error, and picked() looks up the callback and runs it.
 */
#include "platform/web/web_voice_picker.h"

#include <emscripten.h>

#include <map>
#include <utility>

namespace kalimba {

namespace {

std::map<int, WebVoicePicker::Done>& pending() {
  static std::map<int, WebVoicePicker::Done> picks;
  return picks;
}

int nextId = 1;

// The input is made on each pick, so choosing the same file again is a change too. The bytes are
// read whole before anything is written, so a failed read leaves no file.
// clang-format off
EM_JS(void, kalimbaPickVoice, (int id, const char* where, double limit), {
  const folder = UTF8ToString(where);
  const answer = (file, error) => Module.ccall("kalimbaVoicePicked", null,
                                               ["number", "string", "string"], [id, file, error]);
  const picker = document.createElement("input");
  picker.type = "file";
  picker.accept = ".sf2,.sf3";
  picker.addEventListener("change", () => {
    const chosen = picker.files[0];
    if (!chosen)
      return;
    if (chosen.size > limit)
      return answer("", chosen.name + " is larger than " + Math.round(limit / 1048576) + " MB");
    chosen.arrayBuffer().then((data) => {
      let name = chosen.name.replace(/[^A-Za-z0-9._-]/g, "_");
      if (name.startsWith("."))
        name = "voice" + name;
      const dot = name.lastIndexOf(".");
      const [stem, extension] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
      const free = (n) => folder + "/" + (n ? stem + "_" + n + extension : name);
      let n = 0;
      while (FS.analyzePath(free(n)).exists)
        ++n;
      try {
        FS.mkdirTree(folder);
        // For "my bass.sf2" the name is "my_bass.sf2"; if that exists, n becomes 1 and the file is
        // written as "my_bass_1.sf2".
        FS.writeFile(free(n), new Uint8Array(data));
      } catch (e) {
        return answer("", chosen.name + " could not be kept (" + e + ")");
      }
      answer(free(n), "");
    }, () => answer("", chosen.name + " could not be read"));
  });
  picker.click();
});
// clang-format on

} // namespace

void WebVoicePicker::pick(const std::filesystem::path& folder, std::size_t limit, Done done) {
  const int id = nextId++;
  pending()[id] = std::move(done);
  // The script copies the path into its own string at once, since the pointer need not outlive
  // this call.
  kalimbaPickVoice(id, folder.c_str(), static_cast<double>(limit));
}

void WebVoicePicker::picked(int id, const std::string& file, const std::string& error) {
  auto it = pending().find(id);
  if (it == pending().end())
    return;
  // The callback leaves the map before it runs, so it can start another pick, and a repeated
  // answer for this id finds nothing.
  Done done = std::move(it->second);
  pending().erase(it);
  done(file, error);
}

} // namespace kalimba

// C linkage and the keepalive mark keep this name callable from the script's ccall. Its string
// arguments last only for the call, so picked() receives copies.
extern "C" EMSCRIPTEN_KEEPALIVE void kalimbaVoicePicked(int id, const char* file,
                                                        const char* error) {
  kalimba::WebVoicePicker::picked(id, file, error);
}
