/*
 * Serialises two formats: meshes as little-endian binary records, and movements as lines of text
 * numbers. Binary output goes through the small Put helpers field by field, so neither struct
 * padding nor the host's byte order reaches the file. For movements, a header is built from the
 * track count or taken from the caller, and both ways share the code that writes the frames.
 */
#include "writers/Object3DWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/ExactMath.h"

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  // Copies the bit pattern unchanged; 1.0f is 0x3F800000 and is written as 00 00 80 3F.
  std::memcpy(&bits, &value, sizeof bits);
  for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// The value with four decimals, rounded half to even from its exact binary value, as a
// correct printf("%.4f") does; done here because C libraries differ on the halfway cases.
void PutNumber(std::string& line, double value) {
  const int64_t scaled = RoundToInteger(MulDD({value, 0.0}, {10000.0, 0.0}));
  // Negating in unsigned arithmetic is defined even for the smallest int64_t. The value 1.5 gives
  // 15000 here, which prints as 1.5000.
  const uint64_t magnitude = scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  char text[48];
  // The sign comes from `value`, not from `scaled`: -0.00001 scales to 0 and still prints as
  // -0.0000, as printf does.
  std::snprintf(text, sizeof text, "%s%llu.%04llu", std::signbit(value) ? "-" : "",
                static_cast<unsigned long long>(magnitude / 10000), static_cast<unsigned long long>(magnitude % 10000));
  line += text;
}

}  // namespace

std::vector<uint8_t> WriteObject3D(const std::vector<ObjectMesh>& meshes) {
  std::vector<uint8_t> out;
  // The counts are 16 bits wide, so the caller must keep meshes, faces and vertices to 65,535
  // each.
  PutU16(out, static_cast<uint16_t>(meshes.size()));
  for (const ObjectMesh& mesh : meshes) {
    PutU16(out, static_cast<uint16_t>(mesh.faces.size()));
    PutU16(out, static_cast<uint16_t>(mesh.vertices.size()));
    for (const ObjectFace& face : mesh.faces) {
      PutU16(out, face.a);
      PutU16(out, face.b);
      PutU16(out, face.c);
      // Brings the record to its 48 bytes: 6 of indices, these 14, 24 of texture coordinates and 4
      // for colour and texture.
      for (int32_t i = 0; i < 14; ++i) out.push_back(0);
      for (float u : face.u) PutFloat(out, u);
      for (float v : face.v) PutFloat(out, v);
      PutU16(out, face.colour);
      PutU16(out, face.texture);
    }
    for (const ObjectVertex& vertex : mesh.vertices) {
      PutFloat(out, vertex.x);
      PutFloat(out, vertex.y);
      PutFloat(out, vertex.z);
      for (float e : vertex.extra) PutFloat(out, e);
    }
  }
  return out;
}

MovementNumbers MovementNumbersFor(double x, double y, double z, double ax, double ay, double az) {
  // Inverts the loading formulas: y = 2 is stored as -79.46 and an angle of 90 as 270. An angle of
  // 0 becomes 360, not 0.
  return {x * 39.73, -y * 39.73, -z * 39.73, 360.0 - ax, 360.0 - ay, 360.0 - az};
}

std::vector<uint8_t> WriteMovementWithHeader(const std::string& header,
                                             const std::vector<std::vector<MovementNumbers>>& frames) {
  std::string text = header + "\r\n";
  for (const std::vector<MovementNumbers>& frame : frames) {
    std::string line;
    for (size_t t = 0; t < frame.size(); ++t) {
      for (size_t k = 0; k < 6; ++k) {
        if (t != 0 || k != 0) line += "  ";
        PutNumber(line, frame[t][k]);
      }
    }
    text += line + "\r\n";
  }
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> WriteMovement(int32_t trackCount, const std::vector<std::vector<MovementNumbers>>& frames) {
  static const char* const Fields[6] = {"X", "Y", "Z", "RX", "RY", "RZ"};
  std::string header;
  for (int32_t t = 0; t < trackCount; ++t) {
    for (int32_t k = 0; k < 6; ++k) {
      if (t != 0 || k != 0) header += "  ";
      // Track 0 is the camera and the others count from 1, so two tracks give CAMERA.X to
      // CAMERA.RZ, then TRACK1.X to TRACK1.RZ.
      header += (t == 0 ? std::string("CAMERA") : "TRACK" + std::to_string(t)) + "." + Fields[k];
    }
  }
  return WriteMovementWithHeader(header, frames);
}
