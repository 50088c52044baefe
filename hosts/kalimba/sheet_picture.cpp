/*
 * Draws a tab sheet by building a small scene for it and rendering one frame. A component on the
 * camera paints the page, columns, beats, tines, chords and heads as lines, and UI labels carry
 * the title, the note names and the tab numbers. Sheet coordinates are pixels with y down, while
 * the lines and the UI both count y up, so each of the two paths flips y for itself. The scene
 * keeps a pointer to the caller's sheet, which has to stay alive until DrawTabSheetPng returns.
 */
#include "hosts/kalimba/sheet_picture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "hosts/session/headless_picture.h"
#include "hosts/session/session.h"
#include "platform/input/screen.h"
#include "platform/render/camera.h"
#include "platform/render/image/png_file.h"
#include "platform/render/immediate_lines.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_root.h"
#include "tabs/tab_sheet.h"

namespace kalimba::host {

namespace {

// Takes eight bits a channel, red highest: 0xFF8000 gives red 1, green 128 / 255 or about 0.5, and
// blue 0. Alpha is fixed at 1.
Color sheetColor(int rgb) {
  return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
          float(rgb & 0xFF) / 255.0f, 1.0f};
}

// The page, its columns, the tines, the chords and the heads, in lines over the camera's
// picture; the numbers and names are the UI's labels drawn over them.
class SheetLines : public Component {
public:
  // Borrowed, not owned. onAfterRender reads it without a check, so it has to be set before the
  // first frame.
  const TabSheet* sheet = nullptr;

protected:
  // Paints from back to front: paper, board, beats, tines, chords, heads. Changing the order would
  // let a lower layer cover a higher one.
  void onAfterRender() override {
    ImmediateLines& lines = world().state<ImmediateLines>();
    // The pair of push and pop keeps the 0-to-1 projection from reaching whatever is drawn after
    // this component.
    lines.PushMatrix();
    lines.LoadOrtho();
    fill(lines, 0, 0, sheet->width, sheet->height, TabSheet::Colors::kPaper);
    for (const TabSheet::PageColumn& c : sheet->columns) {
      fill(lines, c.left, c.top, c.right, c.bottom, TabSheet::Colors::kBoardEdge);
      // One pixel smaller on each side than the fill before it, which leaves the edge colour
      // showing as a thin frame.
      fill(lines, c.left + 1, c.top + 1, c.right - 1, c.bottom - 1, TabSheet::Colors::kBoard);
      // Each column draws just its own beats. They are matched by address, which works because c
      // is a reference to the element in sheet->columns; with a copy no beat would match.
      for (const TabSheet::Beat& b : sheet->beats)
        if (&sheet->columns[b.column] == &c)
          segment(lines, c.left + 1, b.y, c.right - 1, b.y,
                  b.bar ? TabSheet::Colors::kBar : TabSheet::Colors::kBeat, b.bar ? 2.0f : 1.0f);
      for (std::size_t i = 0; i < c.tineX.size(); ++i)
        segment(lines, c.tineX[i], c.top, c.tineX[i], c.bottom,
                TabSheet::MarkedColumn(i) ? TabSheet::Colors::kMarkedTine : TabSheet::Colors::kTine,
                1.5f);
    }
    // A chord is a pair of indexes into the heads. Its line runs from centre to centre and is
    // drawn before the discs, which then cover its ends.
    for (const auto& [first, last] : sheet->chords)
      segment(lines, sheet->heads[first].x, sheet->heads[first].y, sheet->heads[last].x,
              sheet->heads[last].y, TabSheet::Colors::kInk, 3);
    for (const TabSheet::Head& h : sheet->heads)
      disc(lines, h.x, h.y, sheet->headRadius, TabSheet::Colors::kInk);
    lines.PopMatrix();
  }

private:
  // Sheet pixels (y down) to the 0-to-1 screen (y up).
  Vector3 at(float x, float y) const { return {x / sheet->width, 1.0f - y / sheet->height, 0}; }
  // The ends are given in sheet pixels and converted by at(): on a sheet 800 wide and 600 high,
  // (200, 150) becomes (0.25, 0.75).
  void segment(ImmediateLines& lines, float x1, float y1, float x2, float y2, int rgb,
               float width) const {
    lines.SetPass({sheetColor(rgb), width});
    lines.Begin();
    const Vector3 a = at(x1, y1), b = at(x2, y2);
    lines.Vertex3(a.x, a.y, 0);
    lines.Vertex3(b.x, b.y, 0);
    lines.End();
  }
  // A filled rectangle, a line per row of pixels.
  void fill(ImmediateLines& lines, float x1, float y1, float x2, float y2, int rgb) const {
    lines.SetPass({sheetColor(rgb), 1.5f});
    lines.Begin();
    // Rows run through the middle of the pixels: from 10 to 13 they lie at 10.5, 11.5 and 12.5. A
    // rectangle without height draws nothing.
    for (float y = y1 + 0.5f; y < y2; y += 1.0f) {
      const Vector3 a = at(x1, y), b = at(x2, y);
      lines.Vertex3(a.x, a.y, 0);
      lines.Vertex3(b.x, b.y, 0);
    }
    lines.End();
  }
  void disc(ImmediateLines& lines, float x, float y, float r, int rgb) const {
    lines.SetPass({sheetColor(rgb), 1.5f});
    lines.Begin();
    for (float dy = -r + 0.5f; dy < r; dy += 1.0f) {
      // Half the circle's width at this row: with r = 5, the row at dy = -4.5 reaches about 2.2 to
      // each side and the row at 0.5 almost 5. The max keeps a rounding error from giving the root
      // a negative number.
      const float half = std::sqrt(std::max(0.0f, r * r - dy * dy));
      const Vector3 a = at(x - half, y + dy), b = at(x + half, y + dy);
      lines.Vertex3(a.x, a.y, 0);
      lines.Vertex3(b.x, b.y, 0);
    }
    lines.End();
  }
};

// A centred label around a sheet point, `capHeight` pixels tall.
void sheetLabel(SceneObject& root, float height, float x, float y, const std::string& text,
                int capHeight, int rgb) {
  SceneObject& o = root.world().createObject("label", &root);
  UiLabel& label = o.addComponent<UiLabel>();
  label.text = text;
  label.fontSize = capHeight;
  label.color = sheetColor(rgb);
  label.alignment = UiTextAlign::Center;
  // With both anchors in one corner the offsets are plain positions, and the label does not
  // stretch with its parent.
  label.anchorMin = label.anchorMax = {0, 0};
  // The UI counts up from the bottom edge: at height 600, sheet y 44 becomes 556. The box reaches
  // 200 to each side and one capHeight up and down, so the text is centred on the point.
  const float uiY = height - y;
  label.offsetMin = {x - 200, uiY - float(capHeight)};
  label.offsetMax = {x + 200, uiY + float(capHeight)};
}

} // namespace

void DrawTabSheetPng(const TabSheet& sheet, const std::filesystem::path& path) {
  // Rounded up so that a fraction of a pixel at the edge is not cut off: 800.2 gives 801.
  const int width = static_cast<int>(std::ceil(sheet.width));
  const int height = static_cast<int>(std::ceil(sheet.height));
  if (width > kLargestSheetPicture || height > kLargestSheetPicture)
    throw std::runtime_error("the sheet is " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels, more than " +
                             std::to_string(kLargestSheetPicture) + " a side; draw it as SVG");
  HeadlessSession session({.step = 1.0 / 64.0, .workerThreads = 0});
  World& world = session.world();
  // Set before the scene is built, so that the camera and the UI find the picture's size.
  world.state<Screen>() = Screen{width, height};
  world.loadScene("sheet", [&](Scene&) {
    SceneObject& eye = world.createObject("camera");
    eye.addComponent<Camera>();
    eye.addComponent<SheetLines>().sheet = &sheet;
    SceneObject& ui = world.createObject("ui");
    // A UI height equal to the picture's makes one UI unit one pixel, which the offsets in
    // sheetLabel rely on.
    ui.addComponent<UiRoot>().manualHeight = height;
    const float h = float(height);
    sheetLabel(ui, h, sheet.width / 2, 44, sheet.title, 20, TabSheet::Colors::kInk);
    // Stops at the shorter of the two lists, so tines beyond the last note name stay without a
    // label.
    for (const TabSheet::PageColumn& c : sheet.columns)
      for (std::size_t i = 0; i < c.tineX.size() && i < sheet.noteNames.size(); ++i)
        sheetLabel(ui, h, c.tineX[i], c.bottom + 18, sheet.noteNames[i], 7,
                   TabSheet::Colors::kLabel);
    for (const TabSheet::Head& head : sheet.heads)
      sheetLabel(ui, h, head.x, head.y, std::to_string(head.tab), 8, TabSheet::Colors::kHeadNumber);
  });
  // Declared after the session and so destroyed before it, while the world it draws still exists.
  HeadlessPicture picture(world, session.assets().folder());
  picture.stepAndRead();
  writePng(path, picture.picture());
}

} // namespace kalimba::host
