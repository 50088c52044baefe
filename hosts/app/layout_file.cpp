#include "hosts/app/layout_file.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/scene/scene_object.h"

namespace kalimba::app {

namespace {

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\')
      out += {'\\', c};
    else if (byte < 0x20)
      out += fmt::format("\\u{:04x}", byte);
    else
      out += c;
  }
  return out + "\"";
}

// Screen pixels (origin bottom left) to window pixels from the top left, to a hundredth.
std::string windowBox(const Rect& r, int height) {
  auto n = [](float v) { return fmt::format("{:g}", std::round(v * 100) / 100); };
  if (r.width <= 0 && r.height <= 0)
    return "[0, 0, 0, 0]";
  return fmt::format("[{}, {}, {}, {}]", n(r.x), n(static_cast<float>(height) - r.yMax()),
                     n(r.width), n(r.height));
}

} // namespace

std::string LayoutFile::json(const World& world, int width, int height, const std::string& screen,
                             const std::vector<UiLayoutElement>& elements) {
  std::string out = fmt::format("{{\"window\": {{\"width\": {}, \"height\": {}}}, \"screen\": {},\n"
                                " \"elements\": [",
                                width, height, jsonString(screen));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const UiLayoutElement& e = elements[i];
    out += fmt::format("{}\n  {{\"name\": {}, \"kind\": \"{}\", \"rect\": {}, \"text\": {}, "
                       "\"textRect\": {}, \"interactive\": {}}}",
                       i ? "," : "", jsonString(e.name), nameOf(e.kind), windowBox(e.rect, height),
                       jsonString(e.text), windowBox(e.textRect, height), e.interactive);
  }
  out += "],\n \"tines\": [";
  // The tines of the model shown, where touches find them.
  const NoteController* model = NoteController::ActiveInstance(world);
  bool first = true;
  if (model && model->isActiveAndEnabled())
    for (const auto& handle : model->Behaviours()) {
      const NoteBehaviour* tine = handle.get();
      if (!tine || !tine->object().activeInHierarchy())
        continue;
      out += fmt::format("{}\n  {{\"tab\": {}, \"rect\": {}}}", first ? "" : ",",
                         tine->IndexId() + 1, windowBox(tine->screenSpace(), height));
      first = false;
    }
  return out + "]}\n";
}

void LayoutFile::write(const std::filesystem::path& file, const std::string& json) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << json;
  out.close();
  if (!out)
    throw std::runtime_error("cannot write the layout file " + file.string());
}

} // namespace kalimba::app
