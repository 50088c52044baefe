// The hints under a model's tines: which overlay shows, and the note letters with their octave
// marks, read from the text the "labels" mesh writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument/tine_hints.h"
#include "instrument/tuning.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_types.h"
#include "platform/scene/scene_object.h"
#include "tests/instrument/shipped_model.h"

namespace kalimba {
namespace {

const std::string kDot = "\xE2\x80\xA2";

// A tine's letter and its octave marks: dots above (positive) or below (negative) the letter.
struct Letter {
  std::string text;
  int dots = 0;
  bool operator==(const Letter&) const = default;
};

class TineHintsTest : public testing::ShippedModelFixture {
protected:
  // The letters the labels mesh writes, in tine order (they are written tine by tine, each
  // letter before its dots).
  std::vector<Letter> letters() {
    SceneObject* labels = controller->object().findChild("Labels");
    EXPECT_NE(labels, nullptr);
    if (!labels)
      return {};
    const MeshRenderer& r = *labels->getComponent<MeshRenderer>();
    MeshBuilder out;
    MeshTypes::find(r.mesh)(r, out);
    std::vector<Letter> found;
    float baseline = 0;
    for (const TextItem& item : out.texts()) {
      const std::string text(out.textOf(item));
      if (text != kDot) {
        found.push_back({text, 0});
        baseline = item.anchor.y;
      } else if (!found.empty()) {
        found.back().dots += item.anchor.y > baseline ? 1 : -1;
      }
    }
    return found;
  }
};

TEST_F(TineHintsTest, LettersMarkTheirOctaveWithDotsAboveOrBelow) {
  loadModel(15);
  AddTineHints(*controller);
  // C major from C4: C4-B4 bare, C5-B5 one dot above, C6 two.
  const std::vector<Letter> cMajor{{"C", 0}, {"D", 0}, {"E", 0}, {"F", 0}, {"G", 0},
                                   {"A", 0}, {"B", 0}, {"C", 1}, {"D", 1}, {"E", 1},
                                   {"F", 1}, {"G", 1}, {"A", 1}, {"B", 1}, {"C", 2}};
  EXPECT_EQ(letters(), cMajor);
  // Retuned, the letters follow the notes the tines sound, below C4 too.
  ApplyTuning(*controller, Tuning::GMajor());
  const std::vector<Letter> g = letters();
  ASSERT_EQ(g.size(), 15u);
  EXPECT_EQ(g[0], (Letter{"G", -1})); // G3
  EXPECT_EQ(g[3], (Letter{"C", 0}));  // C4
  EXPECT_EQ(g[6], (Letter{"F#", 0})); // F#4
  EXPECT_EQ(g[14], (Letter{"G", 1})); // G5
}

TEST_F(TineHintsTest, TheModeShowsOneOverlayAtMost) {
  loadModel(11);
  AddTineHints(*controller);
  SceneObject& model = controller->object();
  SceneObject* numbers = model.findChild("Numbers");
  SceneObject* labels = model.findChild("Labels");
  ASSERT_TRUE(numbers && labels);
  EXPECT_FALSE(numbers->activeSelf() || labels->activeSelf()) << "hidden until asked for";
  AddTineHints(*controller);
  EXPECT_EQ(model.findChild("Numbers"), numbers) << "a model that has them keeps them";
  struct Case {
    HintsMode mode;
    bool numbers, labels;
  } cases[] = {{HintsMode::Numbers, true, false},
               {HintsMode::Letters, false, true},
               {HintsMode::Off, false, false}};
  for (const Case& c : cases) {
    ShowTineHints(model, c.mode);
    EXPECT_EQ(numbers->activeSelf(), c.numbers) << static_cast<int>(c.mode);
    EXPECT_EQ(labels->activeSelf(), c.labels) << static_cast<int>(c.mode);
  }
}

} // namespace
} // namespace kalimba
