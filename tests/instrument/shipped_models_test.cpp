#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/instrument/shipped_model.h"

namespace kalimba {
namespace {

using Played = std::vector<int>;

// Tab numbers 1-17 name C major from C4: 1-7 = C4-B4, 8-10 = C5-E5, 11-17 = F5-E6.
const char* const kTabNotes[] = {"C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5", "D5",
                                 "E5", "F5", "G5", "A5", "B5", "C6", "D6", "E6"};

class ShippedModels : public testing::ShippedModelFixture {
protected:
  // Tine indices from left to right on screen.
  std::vector<int> leftToRight() const {
    std::vector<int> order(tines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return onTine(a).x < onTine(b).x; });
    return order;
  }
};

TEST_F(ShippedModels, TinesRunUpTheScaleOutwardsFromTheLongestInTheMiddle) {
  for (int n : {11, 15, 17}) {
    resetWorld();
    loadModel(n);
    ASSERT_EQ(tines.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(controller->NoteNums, n);
    ASSERT_EQ(controller->noteList->notes.size(), static_cast<std::size_t>(n));
    // Odd tines to the left of tine 0, outermost first; even ones to its right.
    std::vector<int> expected;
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
      // The hit areas lie about 90 units from the camera, where touches press.
      const float distance = Vector3::Distance(tines[i]->measureBounds().center, Vector3::zero());
      EXPECT_GT(distance, 85) << "tine " << k;
      EXPECT_LT(distance, 110) << "tine " << k;
    }
  }
}

TEST_F(ShippedModels, HitVolumesAreThoseTheTineSetUpComputes) {
  loadModel(17);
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
      played.clear();
      tap(onTine(k, 0.6f));
      step(20);
      EXPECT_EQ(played, Played{k}) << mode << ", tine " << k;
    }
    if (raycast)
      continue; // the side rays fall on the tines' own bodies; no shared edges to test
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      const int a = order[i], b = order[i + 1];
      const Vector2 pa = onTine(a, 0.1f), pb = onTine(b, 0.1f);
      played.clear();
      tap({(pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f});
      step(20);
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
        EXPECT_NEAR(s, along, 0.12f) << (raycast ? "ray" : "rect") << ", tine " << k;
        step(18);
      }
  }
}

} // namespace
} // namespace kalimba
