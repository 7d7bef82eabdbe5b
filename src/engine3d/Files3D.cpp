// The 3D engine's start-up load: render targets, textures, the glow picture, the
// .3d objects and the .mov movements.
//
// The archive is outside input. The parsers work on a file's bytes in memory and
// never look outside them; a damaged file gives a defined, smaller result:
// - .mov: the header's track count is clamped to 11 and the frames asked for to
//   1000; only complete frame lines are kept (a short file gives fewer frames,
//   and MovementAt then holds the last one).
// - .3d: a mesh count of 0 gives an empty object; a mesh whose records are cut
//   short ends the object after the meshes before it; a face that names a vertex
//   its mesh does not have is left out; a texture index above 3 uses texture 3;
//   texture coordinates outside 0.0..1.0 are held to 0..255.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/Archive.h"
#include "assets/Pcx.h"
#include "base/Trunc.h"
#include "engine3d/Engine3D.h"
#include "engine3d/Scenes.h"
#include "base/ExactMath.h"
#include "base/Extended.h"

namespace {

uint16_t ColourStorage[EnginePixels];
uint32_t DepthStorage[EnginePixels];

// Largest entries the loaders read; bytes beyond are never needed by a well-formed
// file (1000 frames of 11 tracks, or meshes of 65,535 faces).
constexpr size_t MaxMovementBytes = 8u << 20;
constexpr size_t MaxObjectBytes = 64u << 20;

constexpr double MovementScale = 0.025169896803423103;  // 1 / 39.73

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

float ReadFloat(const uint8_t* p) {
  const uint32_t bits = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// u' = trunc(u x 255), v' = trunc(255 - v x 255), held to the texture's 0..255.
int16_t TextureU(float u) {
  return static_cast<int16_t>(std::clamp<int64_t>(TruncTo<int64_t>(static_cast<double>(u) * 255.0), 0, 255));
}
int16_t TextureV(float v) {
  return static_cast<int16_t>(
      std::clamp<int64_t>(TruncTo<int64_t>(255.0 - static_cast<double>(v) * 255.0), 0, 255));
}

// One number of a frame line: its token runs up to the next space (the last number
// of a line also stops at CR or LF), whatever its length, and is converted like the
// C library's strtod (plain decimals by the project's own conversion, which rounds alike
// everywhere). `token` is the caller's, reused from number to number so that
// it grows only for a longer token than any before. False when the data has run out.
bool ReadNumber(const uint8_t* data, size_t size, size_t& pos, bool lastOnLine, std::string& token, double& value) {
  if (pos >= size) return false;
  size_t end = pos;
  while (end < size && data[end] != ' ' && !(lastOnLine && (data[end] == '\r' || data[end] == '\n'))) ++end;
  token.assign(reinterpret_cast<const char*>(data + pos), end - pos);
  if (!PlainDecimalToDouble(token.data(), token.size(), value)) value = std::strtod(token.c_str(), nullptr);
  pos = end;
  return true;
}

Object3D ParseMesh(const uint8_t* p, uint16_t faceCount, uint16_t vertexCount) {
  Object3D mesh;
  mesh.vertices.resize(vertexCount);
  const uint8_t* vertexRecords = p + size_t{48} * faceCount;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const uint8_t* r = vertexRecords + size_t{24} * i;
    Vertex3D& vertex = mesh.vertices[i];
    vertex.modelX = ReadFloat(r);
    vertex.modelY = -ReadFloat(r + 4);
    vertex.modelZ = ReadFloat(r + 8);
    vertex.extra[0] = ReadFloat(r + 12);
    vertex.extra[1] = ReadFloat(r + 16);
    vertex.extra[2] = ReadFloat(r + 20);
  }
  mesh.faces.reserve(faceCount);
  for (uint32_t i = 0; i < faceCount; ++i) {
    const uint8_t* r = p + size_t{48} * i;
    const uint16_t a = ReadU16(r), b = ReadU16(r + 2), c = ReadU16(r + 4);
    if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
    Face3D face;
    face.type = FaceTextured;
    face.vertex[0] = &mesh.vertices[c];
    face.vertex[1] = &mesh.vertices[b];
    face.vertex[2] = &mesh.vertices[a];
    face.u[0] = TextureU(ReadFloat(r + 28));
    face.u[1] = TextureU(ReadFloat(r + 24));
    face.u[2] = TextureU(ReadFloat(r + 20));
    face.v[0] = TextureV(ReadFloat(r + 40));
    face.v[1] = TextureV(ReadFloat(r + 36));
    face.v[2] = TextureV(ReadFloat(r + 32));
    face.colour = ReadU16(r + 44);
    face.texture = TextureSet[std::min<uint16_t>(ReadU16(r + 46), TextureCount - 1)];
    mesh.faces.push_back(face);
  }
  mesh.vertexCount = vertexCount;
  mesh.faceCount = static_cast<uint32_t>(mesh.faces.size());
  return mesh;
}

}  // namespace

PixelBuffer ColourBuffer;
PixelBuffer DepthBuffer;
uint16_t TextureSet[TextureCount][TextureSide * TextureSide];
uint16_t GlowMap[GlowSide * GlowSide];

Movement CanMovement, TupoMovement, SkjutMovement, Obuk1Movement;
Object3D Ship1Object, LowcObject, ObukObject, CanObject, SkottObject, GlobObject;

MovementFrame MovementAt(const Movement& movement, int32_t track, int32_t frame) {
  if (track < 0 || track >= movement.trackCount || movement.frameCount <= 0) return MovementFrame{};
  const int32_t f = std::clamp(frame, 0, movement.frameCount - 1);
  return movement.frames[static_cast<size_t>(f) * movement.trackCount + track];
}

// The engine draws into fixed 320 x 200 buffers; the sizes asked for are held to them.
void InitEngine(int32_t width, int32_t height, int32_t bitsPerPixel) {
  width = std::clamp(width, 0, EngineWidth);
  height = std::clamp(height, 0, EngineHeight);
  ProjectionCentreX = static_cast<int16_t>(width / 2);
  ProjectionCentreY = static_cast<int16_t>(height / 2);
  ColourBuffer = {ColourStorage, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                  static_cast<uint8_t>(std::clamp(bitsPerPixel, 0, 16))};
  DepthBuffer = {DepthStorage, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 32};
  Camera.rotation = IdentityMatrix();
  static const char* const TextureNames[TextureCount] = {"text1.pcx", "text2.pcx", "text3.pcx", "text4.pcx"};
  for (int32_t i = 0; i < TextureCount; ++i) {
    LoadPcx(TextureNames[i], TextureSet[i], TextureSide * TextureSide);
  }
}

int32_t CountMovementTracks(const uint8_t* data, size_t size) {
  int32_t separators = 0;
  for (size_t i = 0; i < size && data[i] != '\r'; ++i) {
    if (data[i] == ' ') {
      ++separators;
      ++i;  // the separator's second character is not looked at
    }
  }
  return (separators + 1) / 6;
}

Movement ParseMovement(const uint8_t* data, size_t size, int32_t frameCount) {
  Movement movement;
  movement.trackCount = std::clamp(CountMovementTracks(data, size), 0, MaxMovementTracks);
  frameCount = std::clamp(frameCount, 0, MaxMovementFrames);
  if (movement.trackCount == 0 || frameCount == 0) return movement;

  // The frame lines begin after the header's CR LF.
  size_t pos = 0;
  for (; pos < size; ++pos) {
    if (data[pos] == ' ') {
      ++pos;
    } else if (data[pos] == '\r') {
      break;
    }
  }
  pos = std::min(pos + 1, size);
  if (pos < size && data[pos] == '\n') ++pos;

  const int32_t tracks = movement.trackCount;
  movement.frames.resize(static_cast<size_t>(frameCount) * tracks);
  std::string token;
  for (int32_t f = 0; f < frameCount; ++f) {
    for (int32_t t = 0; t < tracks; ++t) {
      double n[6];
      for (int32_t k = 0; k < 6; ++k) {
        const bool last = t == tracks - 1 && k == 5;
        if (!ReadNumber(data, size, pos, last, token, n[k])) {
          movement.frames.resize(static_cast<size_t>(movement.frameCount) * tracks);
          return movement;
        }
        if (last) {
          while (pos < size && data[pos] != '\n') ++pos;  // the rest of the line
          if (pos < size) ++pos;
        } else {
          pos = std::min(pos + 2, size);  // a space and one character not looked at
        }
      }
      MovementFrame& frame = movement.frames[static_cast<size_t>(f) * tracks + t];
      frame.x = static_cast<float>(n[0] * MovementScale);
      frame.y = static_cast<float>(n[1] * -MovementScale);
      frame.z = static_cast<float>(n[2] * -MovementScale);
      frame.ax = static_cast<float>(360.0 - n[3]);
      frame.ay = static_cast<float>(360.0 - n[4]);
      frame.az = static_cast<float>(360.0 - n[5]);
    }
    movement.frameCount = f + 1;
  }
  return movement;
}

Movement LoadMovement(const char* name, int32_t frameCount) {
  const int64_t size = FindEntrySize(name);
  if (size <= 0) return Movement{};
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(size, MaxMovementBytes)));
  const size_t read = LoadArchiveFile(name, bytes.data(), bytes.size());
  return ParseMovement(bytes.data(), std::min(read, bytes.size()), frameCount);
}

void ParseObject3D(Object3D& object, const uint8_t* data, size_t size) {
  object = Object3D{};
  if (size < 2) return;
  const uint16_t meshCount = ReadU16(data);
  size_t pos = 2;
  std::vector<Object3D> meshes;
  for (uint32_t i = 0; i < meshCount; ++i) {
    if (size - pos < 4) break;
    const uint16_t faceCount = ReadU16(data + pos);
    const uint16_t vertexCount = ReadU16(data + pos + 2);
    pos += 4;
    const size_t recordBytes = size_t{48} * faceCount + size_t{24} * vertexCount;
    if (size - pos < recordBytes) break;
    meshes.push_back(ParseMesh(data + pos, faceCount, vertexCount));
    pos += recordBytes;
  }
  if (meshes.empty()) return;
  object = std::move(meshes[0]);
  object.subObjectCount = static_cast<uint16_t>(meshes.size() - 1);
  object.subObjects.reserve(meshes.size() - 1);
  for (size_t i = 1; i < meshes.size(); ++i) object.subObjects.push_back(std::move(meshes[i]));
}

void LoadObject3D(Object3D& object, const char* name) {
  object = Object3D{};
  EntryStream stream;
  if (!OpenEntry(name, stream)) return;
  std::vector<uint8_t> bytes(std::min<size_t>(stream.entrySize, MaxObjectBytes));
  const size_t read = ReadEntry(stream, bytes.data(), bytes.size());
  CloseEntry(stream);
  ParseObject3D(object, bytes.data(), std::min(read, bytes.size()));
}

void BuildGlowMap() {
  for (int32_t r = 0; r < GlowSide; ++r) {
    for (int32_t c = 0; c < GlowSide; ++c) {
      const double x = (c - 32) * 0.03125, y = (r - 32) * 0.03125;
      float d = static_cast<float>(1.0 - std::sqrt(x * x + y * y));
      if (d < 0) d = 0;
      const Extended d1 = ExtendedFromDouble(d);
      Extended d9 = d1;
      for (int32_t k = 1; k < 9; ++k) d9 = MulX(d9, d1);
      const Extended sum = AddX(MulX(ExtendedFromInt(64), d9), MulX(ExtendedFromInt(191), d1));
      const int32_t level = static_cast<int32_t>(TruncExtended(MulX(sum, ExtendedFromDouble(0.125))));
      GlowMap[r * GlowSide + c] = static_cast<uint16_t>(level * 2081);
    }
  }
}

void Load3DAssets() {
  InitEngine(320, 200, 16);
  CanMovement = LoadMovement("can.mov", 799);
  TupoMovement = LoadMovement("tupo.mov", 199);
  SkjutMovement = LoadMovement("skjut.mov", 799);
  Obuk1Movement = LoadMovement("obuk1.mov", 399);
  LoadObject3D(Ship1Object, "ship1.3d");
  LoadObject3D(LowcObject, "lowc.3d");
  LoadObject3D(ObukObject, "obuk.3d");
  LoadObject3D(CanObject, "can.3d");
  LoadObject3D(SkottObject, "skott.3d");
  LoadObject3D(GlobObject, "glob.3d");
  BuildGlowMap();
}
