#pragma once

#include <cstdint>
#include <vector>

namespace kalimba {

constexpr int kWoodGrainWidth = 256, kWoodGrainHeight = 512;

// One tile of wood grain as shades of the wood's colour (kWoodGrainWidth x kWoodGrainHeight, a byte
// per texel, row by row): growth rings running along y, bent by low-frequency noise, with
// fine fibres. It tiles seamlessly. Made by code, once, when a renderer starts.
std::vector<std::uint8_t> woodGrain();

} // namespace kalimba
