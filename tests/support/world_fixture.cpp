/*
 * Owns the test's world and keeps plain pointers to its clock and scripted input, which the world
 * itself owns and which change with each new world.
 */
#include "tests/support/world_fixture.h"

namespace kalimba::testing {

WorldFixture::WorldFixture(double step, std::uint64_t seed) : step_(step), seed_(seed) {
  resetWorld();
}

WorldFixture::~WorldFixture() {
  world_.reset();
}

void WorldFixture::resetWorld() {
  // Points into the old world; input() installs a new script when next asked.
  input_ = nullptr;
  world_.reset();
  auto clock = std::make_unique<FixedStepClock>(step_);
  clock_ = clock.get();
  world_ = std::make_unique<World>(WorldOptions{std::move(clock), seed_});
}

std::unique_ptr<World> WorldFixture::takeWorld() {
  std::unique_ptr<World> taken = std::move(world_);
  // world_ is empty after the move, so this reset leaves the taken world alive.
  resetWorld();
  return taken;
}

ScriptedInput& WorldFixture::input() {
  if (!input_) {
    auto source = std::make_unique<ScriptedInput>();
    input_ = source.get();
    world_->state<Input>().setSource(*world_, std::move(source));
  }
  return *input_;
}

void WorldFixture::stepSeconds(double seconds) {
  double end = world_->time().time + seconds;
  while (world_->time().time < end)
    world_->step();
}

} // namespace kalimba::testing
