/*
 * Checks how ImmediateLines gathers vertices into batches, each with a projection flag, a
 * material, a first vertex and a vertex count. Begin takes the projection and material in force,
 * End closes the batch, and clear empties the lists and resets that state. Calls in a wrong order
 * must log an error and leave the drawing after them intact.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/core/log.h"
#include "platform/render/immediate_lines.h"

namespace kalimba {
namespace {

using Batch = ImmediateLines::Batch;

// One whole batch of two vertices, drawn with whatever projection and material are set at the
// time.
void segment(ImmediateLines& lines, float x) {
  lines.Begin();
  lines.Vertex3(x, 0, 0);
  lines.Vertex3(x, 1, 0);
  lines.End();
}

TEST(ImmediateLinesTest, BatchesKeepTheProjectionAndMaterialTheyBeganWith) {
  const LineMaterial red{Color::red(), 2};
  const LineMaterial blue{Color::blue(), 1};
  ImmediateLines lines;
  segment(lines, 0); // world space, default material
  lines.PushMatrix();
  lines.SetPass(red);
  lines.LoadOrtho();
  lines.Begin();
  for (int i = 0; i < 4; ++i)
    lines.Vertex3(1, static_cast<float>(i), 0);
  lines.SetPass(blue); // applies to the next batch only
  lines.End();
  lines.PushMatrix(); // nested: saves the ortho projection
  lines.PopMatrix();
  segment(lines, 2);
  // Brings back the projection from before LoadOrtho but not the material: the last batch is in
  // world space and still blue.
  lines.PopMatrix();
  segment(lines, 3);

  EXPECT_EQ(lines.batches(), (std::vector<Batch>{{false, LineMaterial{}, 0, 2},
                                                 {true, red, 2, 4},
                                                 {true, blue, 6, 2},
                                                 {false, blue, 8, 2}}));
  ASSERT_EQ(lines.vertices().size(), 10u);
  // Vertex 5 is the fourth of the second batch, which starts at 2.
  EXPECT_EQ(lines.vertices()[5], (Vector3{1, 3, 0}));

  // Gives clear a projection to undo; without this call the check below could not tell whether it
  // resets one.
  lines.LoadOrtho();
  lines.clear();
  EXPECT_TRUE(lines.batches().empty());
  EXPECT_TRUE(lines.vertices().empty());
  segment(lines, 4);
  EXPECT_EQ(lines.batches().front(), (Batch{false, LineMaterial{}, 0, 2}))
      << "clear starts the next camera from its own projection and the default material";
}

TEST(ImmediateLinesTest, MisuseIsLoggedOncePerKindAndIgnored) {
  struct Case {
    const char* what;
    std::function<void(ImmediateLines&)> misuse;
    std::vector<Batch> expected; // after the misuse, then one good segment
  };
  const Case cases[] = {
      {"vertex outside a batch",
       [](ImmediateLines& l) { l.Vertex3(9, 9, 9); },
       {{false, {}, 0, 2}}},
      {"pop on an empty stack", [](ImmediateLines& l) { l.PopMatrix(); }, {{false, {}, 0, 2}}},
      {"end without begin", [](ImmediateLines& l) { l.End(); }, {{false, {}, 0, 2}}},
      {"odd vertex count",
       [](ImmediateLines& l) {
         // Three vertices make one line and one left over. The batch keeps 2, and the good segment
         // starts at 2, not 3, so the spare vertex is gone from the list.
         l.Begin();
         for (int i = 0; i < 3; ++i)
           l.Vertex3(9, 9, 9);
         l.End();
       },
       {{false, {}, 0, 2}, {false, {}, 2, 2}}},
      {"a lone vertex makes no batch",
       [](ImmediateLines& l) {
         // The single vertex is taken back out, so the good segment starts at 0.
         l.Begin();
         l.Vertex3(9, 9, 9);
         l.End();
       },
       {{false, {}, 0, 2}}},
      {"begin inside a batch",
       [](ImmediateLines& l) {
         l.Begin();
         l.Vertex3(9, 9, 9);
         // This Begin changes nothing: the vertices before and after it form one batch of 2.
         l.Begin();
         l.Vertex3(9, 9, 9);
         l.End();
       },
       {{false, {}, 0, 2}, {false, {}, 2, 2}}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    ImmediateLines lines;
    // The misuse happens in both frames but one error is expected, so clear must not make the
    // warning due again.
    for (int frame = 0; frame < 2; ++frame) {
      lines.clear();
      c.misuse(lines);
      segment(lines, 0);
    }
    EXPECT_EQ(lines.batches(), c.expected) << c.what;
    EXPECT_EQ(log.errors().size(), 1u) << c.what;
  }
}

} // namespace
} // namespace kalimba
