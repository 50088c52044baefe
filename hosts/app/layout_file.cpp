#include "hosts/app/layout_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_types.h"
#include "platform/render/render_pass.h"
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

std::string objectPath(const SceneObject& o) {
  std::string path = o.name();
  for (const SceneObject* p = o.parent(); p; p = p->parent())
    path = p->name() + "/" + path;
  return path;
}

// The meshes drawn over the tines on purpose: the hints' numbers and letters, and the markers
// travelling to the tines.
bool isOverlay(std::string_view mesh) {
  return mesh == "marker" || mesh.starts_with("numbers") || mesh.starts_with("labels");
}

// A box that starts empty and grows to take in each point given.
struct Box {
  bool empty = true;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  void add(float x, float y) {
    x0 = empty ? x : std::min(x0, x);
    y0 = empty ? y : std::min(y0, y);
    x1 = empty ? x : std::max(x1, x);
    y1 = empty ? y : std::max(y1, y);
    empty = false;
  }
  Rect rect() const { return empty ? Rect{} : Rect::MinMax(x0, y0, x1, y1); }
  // Only what lies on the screen is seen: a marker coming in over the top edge shows in part.
  void clip(float width, float height) {
    x0 = std::max(x0, 0.0f);
    y0 = std::max(y0, 0.0f);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    empty = empty || x0 >= x1 || y0 >= y1;
  }
};

struct Overlay {
  std::string name;
  Rect rect;        // screen pixels, origin bottom left
  Rect textRect;    // the box of its texts, zero size without
  std::string text; // its texts, joined by spaces
};

// What each overlay renderer draws this frame, through the camera that draws it, on the screen:
// the box of its triangles' corners and of its texts (each line taken as wide as 0.6 of its height
// per byte, the glyphs' usual advance).
std::vector<Overlay> overlaysOf(World& world) {
  std::vector<Overlay> out;
  const Camera* camera = mainCamera(world);
  if (!camera)
    return out;
  const Camera::Projection view = camera->projection();
  std::vector<MeshRenderer*> renderers;
  MeshRenderer::all(world, renderers);
  MeshBuilder built;
  for (const MeshRenderer* r : renderers) {
    if (!r->isActiveAndEnabled() || !isOverlay(r->mesh))
      continue;
    const MeshTypes::Build build = MeshTypes::find(r->mesh);
    if (!build)
      continue;
    built.clear();
    built.setColor(r->color);
    build(*r, built);
    Overlay o{objectPath(r->object()), {}, {}, {}};
    Box shape, ink;
    for (const DrawVertex& v : built.vertices())
      if (const Vector3 p = view.WorldToScreenPoint(v.position); p.z > 0)
        shape.add(p.x, p.y);
    for (const TextItem& t : built.texts()) {
      const Vector3 a = view.WorldToScreenPoint(t.anchor);
      const Vector3 top = view.WorldToScreenPoint(t.anchor + Vector3{0, t.worldHeight, 0});
      if (a.z <= 0)
        continue;
      if (!o.text.empty())
        o.text += ' ';
      o.text += built.textOf(t);
      const float height = top.y - a.y;
      const float width = 0.6f * height * static_cast<float>(built.textOf(t).size());
      const float left = t.align == TextAnchor::Left     ? a.x
                         : t.align == TextAnchor::Center ? a.x - width / 2
                                                         : a.x - width;
      ink.add(left, a.y - 0.25f * height);
      ink.add(left + width, top.y);
    }
    if (!ink.empty) {
      shape.add(ink.x0, ink.y0);
      shape.add(ink.x1, ink.y1);
    }
    shape.clip(view.width, view.height);
    if (!ink.empty)
      ink.clip(view.width, view.height);
    o.rect = shape.rect();
    o.textRect = ink.rect();
    if (!shape.empty)
      out.push_back(std::move(o));
  }
  return out;
}

} // namespace

std::string LayoutFile::json(World& world, int width, int height, const std::string& screen,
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
  bool any = !elements.empty();
  for (const Overlay& o : overlaysOf(world)) {
    out += fmt::format("{}\n  {{\"name\": {}, \"kind\": \"overlay\", \"rect\": {}, \"text\": {}, "
                       "\"textRect\": {}, \"interactive\": false}}",
                       any ? "," : "", jsonString(o.name), windowBox(o.rect, height),
                       jsonString(o.text), windowBox(o.textRect, height));
    any = true;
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
