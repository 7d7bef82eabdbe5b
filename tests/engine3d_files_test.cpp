// The .mov and .3d loaders and the glow picture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/Archive.h"
#include "engine3d/Engine3D.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"
#include "writers/Object3DWriter.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

Movement Parse(const std::string& text, int32_t frames) {
  const std::vector<uint8_t> bytes = Bytes(text);
  return ParseMovement(bytes.data(), bytes.size(), frames);
}

Movement Parse(const std::vector<uint8_t>& bytes, int32_t frames) {
  return ParseMovement(bytes.data(), bytes.size(), frames);
}

// A header of `separators` two-character separators between words.
std::string Header(int32_t separators) {
  std::string header = "w";
  for (int32_t i = 0; i < separators; ++i) header += " ,w";
  return header;
}

std::vector<std::vector<MovementNumbers>> Frames(int32_t frames, int32_t tracks) {
  std::vector<std::vector<MovementNumbers>> all(frames, std::vector<MovementNumbers>(tracks));
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t t = 0; t < tracks; ++t) all[f][t] = {f * 10.0 + t, 1, 2, 3, 4, 5};
  }
  return all;
}

ObjectMesh Triangle(uint16_t texture = 0) {
  ObjectMesh mesh;
  mesh.vertices = {{1, 2, 3, {7, 8, 9}}, {4, 5, 6, {}}, {-1, -2, -3, {}}};
  ObjectFace face;
  face.a = 0;
  face.b = 1;
  face.c = 2;
  face.u[0] = 1.0f;  // A
  face.u[1] = 0.5f;  // B
  face.u[2] = 0.0f;  // C
  face.v[0] = 0.0f;
  face.v[1] = 0.5f;
  face.v[2] = 1.0f;
  face.colour = 0x1234;
  face.texture = texture;
  mesh.faces = {face};
  return mesh;
}

void Parse3D(Object3D& object, const std::vector<uint8_t>& bytes) { ParseObject3D(object, bytes.data(), bytes.size()); }

TEST(MovementFile, HeaderSeparatorsGiveTheTrackCount) {
  const struct {
    int32_t separators, tracks;
  } cases[] = {{23, 4}, {24, 4}, {25, 4}, {26, 4}, {27, 4}, {28, 4}, {29, 5}, {0, 0}, {5, 1}, {65, 11}};
  for (const auto& c : cases) {
    const std::string text = Header(c.separators) + "\r\n";
    EXPECT_EQ(CountMovementTracks(reinterpret_cast<const uint8_t*>(text.data()), text.size()), c.tracks)
        << c.separators;
  }
  // The character after a space is not looked at, even when it is a space itself.
  const std::string doubled = "a  b  c  d  e  f\r\n";
  EXPECT_EQ(CountMovementTracks(reinterpret_cast<const uint8_t*>(doubled.data()), doubled.size()), 1);
}

TEST(MovementFile, NumbersAreConverted) {
  const Movement m = Parse(WriteMovementWithHeader(Header(5), {{{39.73, 79.46, -39.73, 0, 400, 90.5}}}), 1);
  ASSERT_EQ(m.trackCount, 1);
  ASSERT_EQ(m.frameCount, 1);
  const MovementFrame f = MovementAt(m, 0, 0);
  EXPECT_FLOAT_EQ(f.x, 1.0f);
  EXPECT_FLOAT_EQ(f.y, -2.0f);
  EXPECT_FLOAT_EQ(f.z, 1.0f);
  EXPECT_EQ(f.ax, 360.0f);  // 0 is stored as 360
  EXPECT_EQ(f.ay, -40.0f);  // 400 as -40
  EXPECT_EQ(f.az, 269.5f);
}

TEST(MovementFile, NumberTokensRunToTheNextSpaceWhateverTheirLength) {
  const std::string zeros62(62, '0');
  const struct {
    const char* what;
    std::string n[6];
    MovementFrame expected;
  } cases[] = {
      {"62 zeros then 45", {"1", "0", "0", zeros62 + "45", "0", "0"}, {0.025169896803423103f, 0, 0, 315, 360, 360}},
      {"a fraction of 300 digits",
       {"39.73" + std::string(295, '0'), "0", "0", "0", "0", "0"},
       {1, 0, 0, 360, 360, 360}},
      {"an exponent after 70 zeros", {"0", "0", "0", "0", "1" + std::string(70, '0') + "e-70", "0"}, {0, 0, 0, 360, 359, 360}},
      {"the last number of the line", {"0", "0", "0", "0", "0", std::string(100, '0') + "90.5"}, {0, 0, 0, 360, 360, 269.5f}},
  };
  for (const auto& c : cases) {
    // Two frame lines: the second starts where the first one's long tokens end.
    std::string text = Header(5) + "\r\n";
    for (int32_t line = 0; line < 2; ++line) {
      for (int32_t k = 0; k < 6; ++k) text += (k ? " ," : "") + c.n[k];
      text += "\r\n";
    }
    const Movement m = Parse(text, 2);
    ASSERT_EQ(m.frameCount, 2) << c.what;
    for (int32_t f = 0; f < 2; ++f) {
      const MovementFrame got = MovementAt(m, 0, f);
      EXPECT_FLOAT_EQ(got.x, c.expected.x) << c.what;
      EXPECT_EQ(got.y, c.expected.y) << c.what;
      EXPECT_EQ(got.z, c.expected.z) << c.what;
      EXPECT_EQ(got.ax, c.expected.ax) << c.what;
      EXPECT_EQ(got.ay, c.expected.ay) << c.what;
      EXPECT_EQ(got.az, c.expected.az) << c.what;
    }
  }
}

TEST(MovementFile, TracksAndFramesInOrder) {
  const Movement m = Parse(WriteMovement(4, Frames(6, 4)), 5);
  ASSERT_EQ(m.trackCount, 4);
  ASSERT_EQ(m.frameCount, 5);  // lines after the frames asked for are not read
  for (int32_t f = 0; f < 5; ++f) {
    for (int32_t t = 0; t < 4; ++t) {
      EXPECT_FLOAT_EQ(MovementAt(m, t, f).x, static_cast<float>((f * 10.0 + t) * 0.025169896803423103));
    }
  }
  // Text after the last track's sixth number is ignored.
  const Movement extra = Parse(Header(5) + "\r\n1  2  3  4  5  6  junk 7\r\n8  2  3  4  5  6\r\n", 2);
  ASSERT_EQ(extra.frameCount, 2);
  EXPECT_FLOAT_EQ(MovementAt(extra, 0, 1).x, static_cast<float>(8 * 0.025169896803423103));
}

TEST(MovementFile, DamagedFilesGiveDefinedResults) {
  // Shorter than asked: the complete frames are kept and later indices hold the last.
  const Movement short1 = Parse(WriteMovement(2, Frames(3, 2)), 799);
  EXPECT_EQ(short1.frameCount, 3);
  EXPECT_EQ(MovementAt(short1, 1, 500).x, MovementAt(short1, 1, 2).x);
  EXPECT_EQ(MovementAt(short1, 1, -4).x, MovementAt(short1, 1, 0).x);
  // A line cut short is not a frame.
  std::vector<uint8_t> cut = WriteMovement(2, Frames(3, 2));
  cut.resize(cut.size() - 20);
  EXPECT_EQ(Parse(cut, 3).frameCount, 2);
  // More than 11 tracks announced: 11 are read; more than 1000 frames asked: 1000.
  EXPECT_EQ(Parse(WriteMovement(13, Frames(2, 13)), 2).trackCount, 11);
  EXPECT_EQ(Parse(WriteMovement(1, Frames(1002, 1)), 5000).frameCount, 1000);
  // A track the file does not have, and a movement without frames, give zero frames.
  EXPECT_EQ(MovementAt(short1, 4, 0).x, 0.0f);
  const Movement empty = Parse("no separators at all", 10);
  EXPECT_EQ(empty.frameCount, 0);
  EXPECT_EQ(MovementAt(empty, 0, 0).ax, 0.0f);
  EXPECT_EQ(Parse("", 10).frameCount, 0);
}

TEST(ObjectFile, OneMeshAndThreeMeshes) {
  Object3D one;
  Parse3D(one, WriteObject3D({Triangle()}));
  EXPECT_EQ(one.vertexCount, 3u);
  EXPECT_EQ(one.faceCount, 1u);
  EXPECT_EQ(one.subObjectCount, 0);
  EXPECT_TRUE(one.subObjects.empty());

  ObjectMesh second = Triangle(1), third = Triangle(2);
  second.vertices.push_back({});
  Object3D three;
  Parse3D(three, WriteObject3D({Triangle(), second, third}));
  EXPECT_EQ(three.faceCount, 1u);
  ASSERT_EQ(three.subObjectCount, 2);
  ASSERT_EQ(three.subObjects.size(), 2u);
  EXPECT_EQ(three.subObjects[0].vertexCount, 4u);
  EXPECT_EQ(three.subObjects[1].faces[0].texture, TextureSet[2]);
  EXPECT_EQ(three.subObjects[0].subObjectCount, 0);
}

TEST(ObjectFile, FacesAndVertices) {
  Object3D o;
  Parse3D(o, WriteObject3D({Triangle(3)}));
  ASSERT_EQ(o.faces.size(), 1u);
  const Vertex3D& a = o.vertices[0];
  EXPECT_EQ(a.modelX, 1.0f);
  EXPECT_EQ(a.modelY, -2.0f);  // y is negated
  EXPECT_EQ(a.modelZ, 3.0f);
  EXPECT_EQ(a.extra[2], 9.0f);
  const Face3D& f = o.faces[0];
  EXPECT_EQ(f.type, 2);
  // Slots 0, 1, 2 hold C, B, A; (u, v) = (1, 0) gives (255, 255), (0, 1) gives (0, 0).
  EXPECT_EQ(f.vertex[0], &o.vertices[2]);
  EXPECT_EQ(f.vertex[1], &o.vertices[1]);
  EXPECT_EQ(f.vertex[2], &o.vertices[0]);
  EXPECT_EQ(f.u[0], 0);
  EXPECT_EQ(f.v[0], 0);
  EXPECT_EQ(f.u[1], 127);  // trunc(127.5)
  EXPECT_EQ(f.v[1], 127);
  EXPECT_EQ(f.u[2], 255);
  EXPECT_EQ(f.v[2], 255);
  EXPECT_EQ(f.texture, TextureSet[3]);
  EXPECT_EQ(f.colour, 0x1234);
}

TEST(ObjectFile, DamagedFilesGiveDefinedResults) {
  // F = 0: a mesh without faces.
  ObjectMesh bare;
  bare.vertices = {{}, {}};
  Object3D o;
  Parse3D(o, WriteObject3D({bare}));
  EXPECT_EQ(o.vertexCount, 2u);
  EXPECT_EQ(o.faceCount, 0u);

  // A face naming a vertex the mesh does not have is left out; texture 9 uses 3;
  // coordinates outside 0..1 are held to the texture.
  ObjectMesh bad = Triangle(9);
  bad.faces.push_back(bad.faces[0]);
  bad.faces[1].c = 3;
  bad.faces[0].u[0] = 7.0f;
  bad.faces[0].v[0] = -2.0f;
  bad.faces[0].u[1] = NAN;
  Parse3D(o, WriteObject3D({bad}));
  ASSERT_EQ(o.faceCount, 1u);
  ASSERT_EQ(o.faces.size(), 1u);
  EXPECT_EQ(o.faces[0].texture, TextureSet[3]);
  EXPECT_EQ(o.faces[0].u[2], 255);
  EXPECT_EQ(o.faces[0].v[2], 255);
  EXPECT_EQ(o.faces[0].u[1], 0);

  // Mesh count 0, or nothing at all: an empty object.
  Parse3D(o, {0, 0});
  EXPECT_EQ(o.vertexCount + o.faceCount + o.subObjectCount, 0u);
  Parse3D(o, {});
  EXPECT_EQ(o.vertexCount + o.faceCount + o.subObjectCount, 0u);

  // Cut short in the second mesh: the first is kept, alone.
  std::vector<uint8_t> cut = WriteObject3D({Triangle(), Triangle(), Triangle()});
  cut.resize(2 + (4 + 48 + 72) + 30);
  Parse3D(o, cut);
  EXPECT_EQ(o.faceCount, 1u);
  EXPECT_EQ(o.subObjectCount, 0);
  // Counts far beyond the data.
  Parse3D(o, {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
  EXPECT_EQ(o.faceCount, 0u);
}

TEST(GlowPicture, CentreAndRim) {
  BuildGlowMap();
  EXPECT_EQ(GlowMap[32 * 64 + 32], 0xFBFF);
  for (int32_t r = 0; r < 64; ++r) {
    for (int32_t c = 0; c < 64; ++c) {
      const int32_t dx = c - 32, dy = r - 32;
      const uint16_t p = GlowMap[r * 64 + c];
      if (dx * dx + dy * dy >= 32 * 32) {
        EXPECT_EQ(p, 0) << r << "," << c;
      }
      EXPECT_EQ(p % 2081, 0);
      EXPECT_LE(p / 2081, 31);
    }
  }
}

TEST(Loaders, ReadTheArchive) {
  // Named from the working folder, so that the name fits ArchivePath wherever the checkout lies.
  const std::string path = std::filesystem::relative(MakeTempDir("engine3d_files_archive") + "/obuk.dat").string();
  std::vector<ArchiveFile> files = {{"a.mov", WriteMovement(4, Frames(3, 4))},
                                    {"b.3d", WriteObject3D({Triangle(), Triangle(1)})}};
  ASSERT_NO_FATAL_FAILURE(UseArchive(path, files));
  const Movement m = LoadMovement("a.mov", 3);
  EXPECT_EQ(m.trackCount, 4);
  EXPECT_EQ(m.frameCount, 3);
  Object3D o;
  LoadObject3D(o, "b.3d");
  EXPECT_EQ(o.faceCount, 1u);
  EXPECT_EQ(o.subObjectCount, 1);
  // A missing entry: an empty movement and an empty object.
  EXPECT_EQ(LoadMovement("none.mov", 3).frameCount, 0);
  LoadObject3D(o, "none.3d");
  EXPECT_EQ(o.faceCount, 0u);
}

}  // namespace
