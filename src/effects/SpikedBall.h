#pragma once
#include <cstdint>

#include "effects/MeshRenderer.h"

// The spiked ball of the ball-and-tunnel part: an icosahedron subdivided twice
// (162 corners, the icosahedron's 12 first; 320 faces with outward normals), of
// radius about 78, with 16 corners standing out to 110..121.4 as spikes.

constexpr int32_t SpikedBallCorners = 162;
constexpr int32_t SpikedBallFaces = 320;
constexpr float SpikedBallStartZ = 90.0f;

extern const float SpikedBallCornerTable[SpikedBallCorners][3];
extern const int32_t SpikedBallFaceTable[SpikedBallFaces][3];

extern EnvObject SpikedBall;
extern EnvCorner SpikedBallCornerArray[SpikedBallCorners];
extern EnvFace SpikedBallFaceArray[SpikedBallFaces];

// Fills the ball from the tables: counts, angles (1, 1, 1), position (0, 0, 90), the
// corners with cleared normals, and textured faces drawn into `target`. Normals are
// left to ComputeNormals.
void BuildSpikedBall(const uint16_t* texture, uint16_t* target);
