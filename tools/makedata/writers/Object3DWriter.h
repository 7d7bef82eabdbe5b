#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Writes the 3D engine's files: binary .3d objects (meshes of textured triangles)
// and text .mov movements (six numbers per track and frame, CR LF lines).

struct ObjectVertex {
  float x = 0, y = 0, z = 0;           // as stored: the engine negates y on loading
  float extra[3] = {0, 0, 0};
};

struct ObjectFace {
  uint16_t a = 0, b = 0, c = 0;        // vertex indices within the mesh
  float u[3] = {0, 0, 0};              // texture coordinates of a, b, c, 0.0 .. 1.0
  float v[3] = {0, 0, 0};              // 0.0 is the texture's bottom row, 1.0 its top
  uint16_t colour = 0;
  uint16_t texture = 0;                // 0 .. 3: "text1.pcx" .. "text4.pcx"
};

struct ObjectMesh {
  std::vector<ObjectVertex> vertices;
  std::vector<ObjectFace> faces;
};

// A .3d file: the mesh count, then per mesh F, V, F face records of 48 bytes and
// V vertex records of 24 bytes, all little-endian.
std::vector<uint8_t> WriteObject3D(const std::vector<ObjectMesh>& meshes);

// The six numbers of one track in one frame as the file stores them.
using MovementNumbers = std::array<double, 6>;

// The numbers that load as this world position (x, y, z) and these angles in
// degrees: x = N0 / 39.73, y = -N1 / 39.73, z = -N2 / 39.73, angle = 360 - N.
MovementNumbers MovementNumbersFor(double x, double y, double z, double ax, double ay, double az);

// A .mov file: a header of 6 x trackCount words joined by two-character separators
// (a space and one more character), then one CR LF line per frame holding each
// track's six numbers in turn, separated the same way. frames[f][t] is track t in
// frame f; every frame has trackCount tracks.
std::vector<uint8_t> WriteMovement(int32_t trackCount, const std::vector<std::vector<MovementNumbers>>& frames);

// The same with a header of the caller's own, written as given and ended by CR LF.
std::vector<uint8_t> WriteMovementWithHeader(const std::string& header,
                                             const std::vector<std::vector<MovementNumbers>>& frames);
