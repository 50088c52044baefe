/*
 * Loads the shipped instrument models through their scene files and checks their layout, hit
 * volumes, touch response and the decay of a struck tine. Tests that cover several models or both
 * routing modes reset the world and load again on each pass, because the fixture's tine pointers,
 * camera and played list belong to one loaded model. Touch tests turn a place on a tine into
 * screen pixels, queue a tap there and step frames, then read the played indices or the tine's
 * strength. The decay test strikes the note directly and compares bone angles with the offline
 * mix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/instrument/shipped_model.h"
#include "tests/support/signal_analysis.h"

namespace kalimba {
namespace {

using Played = std::vector<int>;

// Tab numbers 1-21 name C major from C4: 1-7 = C4-B4, 8-14 = C5-B5, 15-21 = C6-B6.
const char* const kTabNotes[] = {"C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5", "D5", "E5", "F5",
                                 "G5", "A5", "B5", "C6", "D6", "E6", "F6", "G6", "A6", "B6"};

class ShippedModels : public testing::ShippedModelFixture {
protected:
  // Tine indices from left to right on screen.
  std::vector<int> leftToRight() const {
    std::vector<int> order(tines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = static_cast<int>(i);
    // Sorts by the screen x of each hit area's middle, so a model must be loaded first to supply
    // the tines and the camera.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return onTine(a).x < onTine(b).x; });
    return order;
  }
};

TEST_F(ShippedModels, TinesRunUpTheScaleOutwardsFromTheLongestInTheMiddle) {
  for (int n : {8, 10, 11, 15, 17, 21}) {
    resetWorld();
    loadModel(n);
    ASSERT_EQ(tines.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(controller->NoteNums, n);
    ASSERT_EQ(controller->noteList->notes.size(), static_cast<std::size_t>(n));
    // Odd tines to the left of tine 0, outermost first; even ones to its right.
    std::vector<int> expected;
    // Starts at the highest odd index: n = 8 gives 7 5 3 1 0 2 4 6, while n = 11 starts at 9
    // because 10 is even and belongs on the right.
    for (int k = (n - 1) % 2 == 1 ? n - 1 : n - 2; k >= 1; k -= 2)
      expected.push_back(k);
    expected.push_back(0);
    for (int k = 2; k < n; k += 2)
      expected.push_back(k);
    EXPECT_EQ(leftToRight(), expected) << n << " tines";
    for (int k = 0; k < n; ++k) {
      const auto i = static_cast<std::size_t>(k);
      EXPECT_EQ(controller->noteList->notes[i]->note, kTabNotes[k]) << "tine " << k;
      EXPECT_NE(tines[i]->activeSource()->clip(), nullptr) << "tine " << k;
      if (k > 0) {
        EXPECT_LT(tines[i]->Length, tines[i - 1]->Length) << "tine " << k;
      }
      // The hit areas lie about 90 units in front of the camera, where touches press.
      const float depth = tines[i]->measureBounds().center.z;
      EXPECT_GT(depth, 85) << "tine " << k;
      EXPECT_LT(depth, 110) << "tine " << k;
    }
  }
}

TEST_F(ShippedModels, HitVolumesAreThoseTheTineSetUpComputes) {
  loadModel(17);
  // Holds the bounds by value, so the later call cannot change what is compared.
  std::vector<Bounds> before;
  for (NoteBehaviour* t : tines)
    before.push_back(t->m_Collider->bounds());
  controller->RepositeBehaviours();
  for (std::size_t i = 0; i < tines.size(); ++i) {
    const Bounds after = tines[i]->m_Collider->bounds();
    EXPECT_LT(Vector3::Distance(after.center, before[i].center), 1e-3f) << "tine " << i;
    EXPECT_LT(Vector3::Distance(after.size(), before[i].size()), 1e-3f) << "tine " << i;
  }
}

TEST_F(ShippedModels, ATouchPressesTheTineUnderItAndAGapsMiddlePressesBothNeighbours) {
  for (bool raycast : {false, true}) {
    resetWorld();
    loadModel(17, raycast);
    const char* mode = raycast ? "ray routing" : "rectangle routing";
    const std::vector<int> order = leftToRight();
    for (int k = 0; k < 17; ++k) {
      // The listener only appends, so earlier notes have to go before each tap is judged.
      played.clear();
      tap(onTine(k, 0.6f));
      step(20);
      EXPECT_EQ(played, Played{k}) << mode << ", tine " << k;
    }
    if (raycast)
      continue; // the side rays fall on the tines' own bodies; no shared edges to test
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      const int a = order[i], b = order[i + 1];
      // Each point is a tenth of the way down its own tine; averaging both coordinates lands
      // between the two even when their tops differ in height.
      const Vector2 pa = onTine(a, 0.1f), pb = onTine(b, 0.1f);
      played.clear();
      tap({(pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f});
      step(20);
      // Both notes must sound, in either order: neighbours 3 and 1 are expected as 1, 3.
      std::sort(played.begin(), played.end());
      EXPECT_EQ(played, (Played{std::min(a, b), std::max(a, b)}))
          << "between " << a << " and " << b;
    }
  }
}

TEST_F(ShippedModels, StrengthFollowsHowFarDownTheTineTheTouchLands) {
  for (bool raycast : {false, true}) {
    resetWorld();
    loadModel(17, raycast);
    for (int k = 0; k < 17; ++k)
      for (float along : {0.25f, 0.75f}) {
        tap(onTine(k, along));
        step(2);
        const float s = tines[static_cast<std::size_t>(k)]->strength();
        // The tolerance keeps the two cases apart: 0.25 accepts 0.13 to 0.37 and 0.75 accepts 0.63
        // to 0.87.
        EXPECT_NEAR(s, along, 0.12f) << (raycast ? "ray" : "rect") << ", tine " << k;
        step(18);
      }
  }
}

// A struck tine's swing and the level of its sound, over half-second windows of its ring: what the
// eye sees has to die away with what the ear hears.
TEST_F(ShippedModels, TheSwingDiesAwayWithTheSound) {
  constexpr int kFramesPerWindow = 16; // the fixture steps 64 frames a second
  // A quarter of a second of samples, the same span as 16 frames at 64 a second, so swing and
  // level describe the same window.
  constexpr std::size_t kSamplesPerWindow = 48000 / 4;
  for (int n : {8, 10, 11, 15, 17, 21}) {
    resetWorld();
    loadModel(n);
    NoteBehaviour& c4 = *tines[0]; // the longest ring
    // Read before the strike, as the swing is measured from this angle.
    const float rest = c4.Bone->transform().localEulerAngles().x;
    // Empties the mix just before the strike, so that sample 0 is the start of window 0.
    offline->clearOutput();
    c4.PlayNote(true);
    std::vector<double> swing, level;
    // Stops after eight windows, or earlier at a window boundary once the voice has ended.
    while (c4.activeSource()->isPlaying() && swing.size() < 8) {
      double widest = 0;
      for (int f = 0; f < kFramesPerWindow; ++f) {
        step();
        const float turned = c4.Bone->transform().localEulerAngles().x - rest;
        // The remainder brings a difference across the 0/360 seam back to its short way round: 359
        // against a rest of 1 counts as 2 degrees, not 358.
        widest = std::max(widest, static_cast<double>(std::fabs(std::remainder(turned, 360.0f))));
      }
      const std::vector<float>& out = offline->output();
      // The number of finished windows gives the offset, so the swing must be appended only after
      // this window's samples are located. The doubled indices below step over interleaved left
      // and right samples.
      const std::size_t from = swing.size() * kSamplesPerWindow;
      ASSERT_LE(2 * (from + kSamplesPerWindow), out.size());
      std::vector<float> mono(kSamplesPerWindow);
      for (std::size_t i = 0; i < kSamplesPerWindow; ++i)
        mono[i] = 0.5f * (out[2 * (from + i)] + out[2 * (from + i) + 1]);
      swing.push_back(widest);
      level.push_back(testing::LevelDbfs(mono));
    }
    // Built before the checks so that a failure in any of them prints every window's figures.
    std::string table;
    for (std::size_t w = 0; w < swing.size(); ++w) {
      char line[64];
      std::snprintf(line, sizeof line, "\n%.1f s: %.3f degrees, %.1f dBFS",
                    0.25 * static_cast<double>(w), swing[w], level[w]);
      table += line;
    }
    SCOPED_TRACE(std::to_string(n) + " tines, C4:" + table);
    ASSERT_GE(swing.size(), 6u) << "the note rings for at least 1.5 s";
    EXPECT_GT(swing[0], 1.5) << "a struck tine swings visibly";
    // At most half the swing for every 20 dB the sound has fallen, between any two windows.
    std::string slow;
    // A fall from -20 to -40 dBFS allows a 4 degree swing at most 2 degrees later. If the later
    // window is louder, the exponent turns negative and the limit rises above the earlier swing.
    for (std::size_t a = 0; a < swing.size(); ++a)
      for (std::size_t b = a + 1; b < swing.size(); ++b)
        if (swing[b] > swing[a] * std::pow(0.5, (level[a] - level[b]) / 20)) {
          slow += ' ';
          slow += std::to_string(a);
          slow += '-';
          slow += std::to_string(b);
        }
    EXPECT_EQ(slow, "") << "windows whose swing falls too slowly for their sound";
  }
}

} // namespace
} // namespace kalimba
