#include "instrument/instrument_meshes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "instrument/instrument_types.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/audio/clip_asset.h"
#include "platform/physics/box_volume.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_types.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"

namespace kalimba {

namespace {

// Towards the key light, from the surfaces (upper left, in front): the renderer's scene shader
// lights with the same direction, so shadows fall where the light says.
constexpr Vector3 kTowardLight{-0.35f, 0.55f, -0.76f};

constexpr int kSegments = 16;       // along the bending part of a tine
constexpr int kFacets = 4;          // across a tine's rounded face
constexpr float kRootAbove = 3.5f;  // a tine's root runs this far above its node, under the saddle
constexpr float kWidthShare = 0.8f; // of the hit box's width
constexpr float kThicknessShare = 0.4f; // of the hit box's depth

// A tine as drawn, in world space, taken from its node, bone chain and hit box.
struct TineFrame {
  Vector3 side;  // across the tine (world +x at rest)
  Vector3 down;  // along the tine at rest, root to tip
  Vector3 back;  // towards the board
  Vector3 root;  // top of the bar, under the saddle
  Vector3 pivot; // where the bar starts to bend
  Vector3 tip;   // the bent tip
  float restLength = 0;
  float width = 0, thickness = 0;
};

bool frameOf(const NoteBehaviour& tine, TineFrame& f) {
  const SceneObject* bone = tine.Bone.get();
  const SceneObject* end = tine.EndBone.get();
  if (!bone || !end)
    return false;
  const Transform& node = tine.transform();
  const Vector3 scale = node.lossyScale();
  Vector3 size{0.5f, 0.25f, 1};
  Vector3 center{0, 0.25f, 0};
  if (const BoxVolume* box = tine.object().getComponent<BoxVolume>()) {
    size = box->size;
    center = box->center;
  }
  f.side = node.TransformDirection({1, 0, 0});
  f.down = node.TransformDirection({0, 0, 1});
  f.back = node.TransformDirection({0, 1, 0});
  f.width = size.x * std::abs(scale.x) * kWidthShare;
  f.thickness = size.y * std::abs(scale.y) * kThicknessShare;
  // The bar's centre line runs through the middle of the hit box's depth.
  const Vector3 offset = f.back * (center.y * std::abs(scale.y));
  f.root = node.position() - f.down * kRootAbove + offset;
  f.pivot = bone->transform().position() + offset;
  const Vector3 endBone = end->transform().position() + offset;
  const float boneLength = Vector3::Distance(f.pivot, endBone);
  if (boneLength <= 0)
    return false;
  // The bar runs on past the end bone to the far end of the hit box, so what a player sees is
  // what a touch hits.
  const float boneStart = bone->transform().localPosition().z;
  const float boxEnd = (center.z + size.z * 0.5f - boneStart) * std::abs(scale.z);
  f.restLength = std::max(boneLength, boxEnd);
  f.tip = f.pivot + (endBone - f.pivot) * (f.restLength / boneLength);
  return true;
}

// The bent centre line: rest line plus the tip's displacement shaped like a clamped cantilever
// (no slope at the pivot, the full displacement at the tip).
Vector3 pointAt(const TineFrame& f, float s) {
  const Vector3 rest = f.pivot + f.down * (f.restLength * s);
  const Vector3 shift = f.tip - (f.pivot + f.down * f.restLength);
  return rest + shift * (s * s * (3 - s) * 0.5f);
}

Vector3 tangentAt(const TineFrame& f, float s) {
  const Vector3 shift = f.tip - (f.pivot + f.down * f.restLength);
  return (f.down * f.restLength + shift * (1.5f * s * (2 - s))).normalized();
}

// One cross-section ring: the rounded front face (kFacets + 1 points), then the back corners.
void ring(MeshBuilder& out, const TineFrame& f, Vector3 centre, Vector3 tangent, float v) {
  const Vector3 front = Vector3::Cross(f.side, tangent).normalized(); // towards the camera
  const float halfW = f.width * 0.5f, halfT = f.thickness * 0.5f;
  for (int j = 0; j <= kFacets; ++j) {
    const float u = -1.0f + 2.0f * static_cast<float>(j) / kFacets;
    const Vector3 p =
        centre + f.side * (u * halfW) + front * (halfT * (0.55f + 0.45f * (1 - u * u)));
    const Vector3 n = (front + f.side * (u * 0.9f)).normalized();
    out.vertex(p, n, {0.5f + 0.5f * u, v});
  }
  // Sides: left then right, each an edge pair (front, back) with the side's normal.
  for (int k = 0; k < 2; ++k) {
    const float sign = k == 0 ? -1.0f : 1.0f;
    const Vector3 n = f.side * sign;
    const Vector3 edge = centre + f.side * (sign * halfW);
    out.vertex(edge + front * (halfT * 0.55f), n, {k == 0 ? 0.0f : 1.0f, v});
    out.vertex(edge - front * halfT, n, {k == 0 ? 0.0f : 1.0f, v});
  }
}

constexpr std::uint32_t kRingSize = kFacets + 1 + 4;

void joinRings(MeshBuilder& out, std::uint32_t a, std::uint32_t b) {
  for (std::uint32_t j = 0; j < kFacets; ++j)
    out.quad(a + j + 1, a + j, b + j, b + j + 1);
  const std::uint32_t l = kFacets + 1, r = kFacets + 3;
  out.quad(a + l, a + l + 1, b + l + 1, b + l);
  out.quad(a + r + 1, a + r, b + r, b + r + 1);
}

void shadowOf(MeshBuilder& out, const TineFrame& f, float boardFront) {
  const Layer layer = out.layer();
  const Color color = out.color();
  out.setLayer(Layer::Shadow);
  out.setShading(Shading::Shadow);
  out.setColor({0, 0, 0, 0.55f});
  const float spread = f.width * 1.25f;
  std::uint32_t previous = 0;
  constexpr int kShadowSegments = 8;
  for (int i = 0; i <= kShadowSegments; ++i) {
    const float s = static_cast<float>(i) / kShadowSegments;
    const Vector3 p = i == 0 ? f.root : pointAt(f, s);
    // Cast along the light onto the board's plane.
    const float along = (boardFront - p.z) / -kTowardLight.z;
    const Vector3 onBoard = p - kTowardLight * along;
    const Vector3 n{0, 0, -1};
    const float v = static_cast<float>(i) / kShadowSegments;
    const std::uint32_t a = out.vertex(onBoard - f.side * spread * 0.5f, n, {0, v});
    out.vertex(onBoard + f.side * spread * 0.5f, n, {1, v});
    if (i > 0)
      out.quad(previous, previous + 1, a + 1, a);
    previous = a;
  }
  out.setLayer(layer);
  out.setColor(color);
}

// The board's front plane, in front of which every tine of the model hangs.
struct ModelBounds {
  float left = std::numeric_limits<float>::max(), right = -std::numeric_limits<float>::max();
  float top = -std::numeric_limits<float>::max(), bottom = std::numeric_limits<float>::max();
  float front = std::numeric_limits<float>::max(); // nearest z of the tines' faces
  float back = -std::numeric_limits<float>::max(); // farthest z of the tines' backs
  float nodeY = 0;
  float width = 0; // a tine's width
  int tines = 0;
};

ModelBounds boundsOf(const NoteController& model) {
  ModelBounds b;
  for (const Handle<NoteBehaviour>& h : model.Behaviours()) {
    const NoteBehaviour* tine = h.get();
    TineFrame f;
    if (!tine || !frameOf(*tine, f))
      continue;
    const Vector3 restTip = f.pivot + f.down * f.restLength;
    b.left = std::min({b.left, f.root.x, restTip.x});
    b.right = std::max({b.right, f.root.x, restTip.x});
    b.top = std::max({b.top, f.root.y, restTip.y});
    b.bottom = std::min({b.bottom, f.root.y, restTip.y});
    b.front = std::min(b.front, f.root.z - f.thickness);
    b.back = std::max(b.back, f.root.z + f.thickness);
    b.nodeY = tine->transform().position().y;
    b.width = f.width;
    ++b.tines;
  }
  return b;
}

float boardFrontOf(const ModelBounds& b) {
  return b.back + 1.2f;
}

const NoteController* modelOf(const MeshRenderer& r) {
  return r.object().getComponentInParent<NoteController>(true);
}

void buildTine(const MeshRenderer& r, MeshBuilder& out) {
  const NoteBehaviour* tine = r.object().getComponent<NoteBehaviour>();
  TineFrame f;
  if (!tine || !frameOf(*tine, f))
    return;
  out.setShading(Shading::Metal);
  // The rigid root under the saddle, then the bending part.
  const std::uint32_t first = static_cast<std::uint32_t>(out.vertices().size());
  ring(out, f, f.root, f.down, 0);
  for (int i = 0; i <= kSegments; ++i) {
    const float s = static_cast<float>(i) / kSegments;
    ring(out, f, pointAt(f, s), tangentAt(f, s), 0.1f + 0.9f * s);
    const std::uint32_t here = first + static_cast<std::uint32_t>(i + 1) * kRingSize;
    joinRings(out, here - kRingSize, here);
  }
  // Tip cap: the last ring's front arc and back corners, as a fan.
  const std::uint32_t last = first + static_cast<std::uint32_t>(kSegments + 1) * kRingSize;
  const Vector3 tipNormal = tangentAt(f, 1);
  std::array<Vector3, kFacets + 3> outline;
  for (std::uint32_t j = 0; j <= kFacets; ++j)
    outline[j] = out.vertices()[last + j].position;
  outline[kFacets + 1] = out.vertices()[last + kFacets + 4].position;
  outline[kFacets + 2] = out.vertices()[last + kFacets + 2].position;
  const std::uint32_t cap = static_cast<std::uint32_t>(out.vertices().size());
  for (const Vector3& p : outline)
    out.vertex(p, tipNormal, {0.5f, 1});
  for (std::uint32_t j = 1; j + 1 < outline.size(); ++j)
    out.triangle(cap, cap + j, cap + j + 1);
  if (const NoteController* model = modelOf(r))
    shadowOf(out, f, boardFrontOf(boundsOf(*model)));
}

// A rounded rectangle in the plane z = `z`, as a fan from its centre.
void roundedPlate(MeshBuilder& out, float left, float right, float bottom, float top, float z,
                  float radius) {
  constexpr int kCorner = 8;
  const Vector3 n{0, 0, -1};
  const Vector3 centre{(left + right) * 0.5f, (bottom + top) * 0.5f, z};
  const std::uint32_t c = out.vertex(centre, n, {centre.x, centre.y});
  const std::uint32_t first = c + 1;
  const std::array<Vector2, 4> corners{{{right - radius, top - radius},
                                        {left + radius, top - radius},
                                        {left + radius, bottom + radius},
                                        {right - radius, bottom + radius}}};
  int count = 0;
  for (int q = 0; q < 4; ++q) {
    for (int i = 0; i <= kCorner; ++i) {
      const float a = (static_cast<float>(q) + static_cast<float>(i) / kCorner) * 1.5707964f;
      const Vector3 p{corners[q].x + radius * std::cos(a), corners[q].y + radius * std::sin(a), z};
      out.vertex(p, n, {p.x, p.y});
      ++count;
    }
  }
  // Counter-clockwise as seen from the camera (the front faces -z).
  for (int i = 0; i < count; ++i)
    out.triangle(c, first + static_cast<std::uint32_t>((i + 1) % count),
                 first + static_cast<std::uint32_t>(i));
  // The rim: a band running back from the outline, normals outward.
  const std::uint32_t rim = static_cast<std::uint32_t>(out.vertices().size());
  for (int i = 0; i < count; ++i) {
    const Vector3 p = out.vertices()[first + static_cast<std::uint32_t>(i)].position;
    const Vector3 outward = Vector3{p.x - centre.x, p.y - centre.y, 0}.normalized();
    out.vertex(p, outward, {p.x, p.y});
    out.vertex(p + Vector3{0, 0, 6}, outward, {p.x, p.y + 6});
  }
  for (int i = 0; i < count; ++i) {
    const auto a = rim + static_cast<std::uint32_t>(2 * i);
    const auto b = rim + static_cast<std::uint32_t>(2 * ((i + 1) % count));
    out.quad(a, b, b + 1, a + 1);
  }
}

// The bounds of the model a renderer belongs to; false when it has no model or no tines.
bool modelBounds(const MeshRenderer& r, ModelBounds& b) {
  const NoteController* model = modelOf(r);
  if (!model)
    return false;
  b = boundsOf(*model);
  return b.tines > 0;
}

void buildBoard(const MeshRenderer& r, MeshBuilder& out) {
  ModelBounds b;
  if (!modelBounds(r, b))
    return;
  out.setShading(Shading::Wood);
  const float margin = b.width + 5;
  roundedPlate(out, b.left - margin, b.right + margin, b.bottom - 9, b.top + 12, boardFrontOf(b),
               7);
}

void buildBridge(const MeshRenderer& r, MeshBuilder& out) {
  ModelBounds b;
  if (!modelBounds(r, b))
    return;
  const float halfSpan = (b.right - b.left) * 0.5f + b.width + 1.5f;
  const float midX = (b.left + b.right) * 0.5f;
  // The saddle over the roots, from in front of the tines back to the board.
  out.setShading(Shading::Lacquer);
  const float board = boardFrontOf(b);
  const float saddleFront = b.front - 1.6f;
  out.box({midX, b.nodeY + 3.0f, (saddleFront + board) * 0.5f}, {halfSpan + 1, 0, 0}, {0, 2.2f, 0},
          {0, 0, (board - saddleFront) * 0.5f});
  // The steel rod the tines rest on, just below the saddle.
  out.setShading(Shading::Metal);
  out.setColor({0.7f, 0.72f, 0.76f, 1});
  constexpr int kSides = 10;
  const float radius = 1.0f;
  const Vector3 axis{midX, b.nodeY - 0.9f, b.front - radius * 0.6f};
  const std::uint32_t first = static_cast<std::uint32_t>(out.vertices().size());
  for (int i = 0; i <= kSides; ++i) {
    const float a = static_cast<float>(i) / kSides * 6.2831855f;
    const Vector3 n{0, std::cos(a), std::sin(a)};
    out.vertex(axis + Vector3{-halfSpan, 0, 0} + n * radius, n, {0, static_cast<float>(i)});
    out.vertex(axis + Vector3{halfSpan, 0, 0} + n * radius, n, {1, static_cast<float>(i)});
  }
  for (int i = 0; i < kSides; ++i) {
    const auto a = first + static_cast<std::uint32_t>(2 * i);
    out.quad(a, a + 2, a + 3, a + 1);
  }
}

// Text under each tine's tip, facing the camera: `write` puts it at the anchor, the baseline's
// centre, in `kTextHeight` units.
constexpr float kTextHeight = 3.4f;

template <class Write> void buildTineTexts(const MeshRenderer& r, MeshBuilder& out, Write write) {
  const NoteController* model = modelOf(r);
  if (!model)
    return;
  for (const Handle<NoteBehaviour>& h : model->Behaviours()) {
    const NoteBehaviour* tine = h.get();
    TineFrame f;
    if (!tine || !frameOf(*tine, f))
      continue;
    const Vector3 restTip = f.pivot + f.down * f.restLength;
    write(*model, *tine, f, restTip + f.down * 5.0f - f.back * f.thickness, out);
  }
}

void writeNumber(const NoteController&, const NoteBehaviour& tine, const TineFrame&, Vector3 anchor,
                 MeshBuilder& out) {
  std::array<char, 12> text{};
  const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), tine.IndexId() + 1);
  (void)ec;
  out.text(anchor, kTextHeight, {text.data(), static_cast<std::size_t>(end - text.data())},
           TextAnchor::Center);
}

// The note a tine sounds: its clip's ("G3" once the model is tuned to G major), else its
// object's name, which the shipped models give after their note ("C4").
std::string_view noteOf(const NoteController& model, const NoteBehaviour& tine) {
  const auto i = static_cast<std::size_t>(tine.IndexId());
  if (model.noteList && i < model.noteList->notes.size() && model.noteList->notes[i] &&
      !model.noteList->notes[i]->note.empty())
    return model.noteList->notes[i]->note;
  return tine.object().name();
}

// The octave of C4 is bare; each octave above it is a dot above the letter, each one below a
// dot below it, as kalimba tablature writes them ("C5" is C with one dot above).
constexpr int kBareOctave = 4;
constexpr float kDotHeight = 2.6f;
constexpr float kDotStep = 1.1f;  // between stacked dots
constexpr float kDotAbove = 2.6f; // from the letter's baseline to the first dot's baseline
constexpr float kDotBelow = 1.6f; // from the letter's baseline down to the first dot's
constexpr const char* kDot = "\xE2\x80\xA2"; // a bullet, a round dot at mid height of its line

void writeLetter(const NoteController& model, const NoteBehaviour& tine, const TineFrame& f,
                 Vector3 anchor, MeshBuilder& out) {
  const std::string_view note = noteOf(model, tine);
  std::size_t letters = 0;
  while (letters < note.size() && !(note[letters] >= '0' && note[letters] <= '9') &&
         note[letters] != '-')
    ++letters;
  out.text(anchor, kTextHeight, note.substr(0, letters), TextAnchor::Center);
  int octave = kBareOctave;
  const char* end = note.data() + note.size();
  if (std::from_chars(note.data() + letters, end, octave).ptr != end)
    octave = kBareOctave; // no octave to mark
  const int marks = std::clamp(octave - kBareOctave, -3, 3);
  for (int i = 0; i < std::abs(marks); ++i) {
    const float rise = marks > 0 ? kDotAbove + static_cast<float>(i) * kDotStep
                                 : -(kDotBelow + static_cast<float>(i) * kDotStep);
    out.text(anchor - f.down * rise, kDotHeight, kDot, TextAnchor::Center);
  }
}

void buildNumbers(const MeshRenderer& r, MeshBuilder& out) {
  buildTineTexts(r, out, writeNumber);
}

void buildLabels(const MeshRenderer& r, MeshBuilder& out) {
  buildTineTexts(r, out, writeLetter);
}

} // namespace

void registerInstrumentMeshes() {
  MeshTypes::add("tine", buildTine);
  MeshTypes::add("board", buildBoard);
  MeshTypes::add("bridge", buildBridge);
  MeshTypes::add("numbers*", buildNumbers);
  MeshTypes::add("labels*", buildLabels);
}

} // namespace kalimba
