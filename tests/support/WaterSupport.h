#pragma once
#include <cstdint>
#include <vector>

// Helpers of the tests of the two water parts (ripple and lit water).

// A height map with its margins, as start-up prepares them.
struct PaddedHeightMap {
  std::vector<uint8_t> bytes;
  PaddedHeightMap();
  uint8_t* cells();
};

// A round spot light as the show's light map is, dark at its edges, in a buffer of
// LitWaterLightBytes.
std::vector<uint8_t> SpotLight();

// The vector paths this processor can run: AVX2 where it has it, and SSE2.
std::vector<bool> Avx2Choices();

// Takes one vector path for its lifetime, then restores the one chosen at start.
struct Avx2Choice {
  bool saved;
  explicit Avx2Choice(bool use);
  ~Avx2Choice();
  Avx2Choice(const Avx2Choice&) = delete;
  Avx2Choice& operator=(const Avx2Choice&) = delete;
};
