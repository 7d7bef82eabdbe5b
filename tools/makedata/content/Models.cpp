// The show's 3D objects, modelled in code.
//
// Everything here is built in the engine's world frame: x to the right, y downwards,
// z away from the viewer, a right-handed frame. The .3d format stores y upwards (the
// engine negates it on loading), so the writer's vertices get -y. A triangle (a, b, c)
// whose normal (b - a) x (c - a) points towards the viewer is the side the engine
// draws; every solid below is wound so that its normals point outwards, and glob's
// inwards, since it is seen from inside.
//
// Textures: 0 "text1.pcx" hull plating, 1 "text2.pcx" the can's label, 2 "text3.pcx"
// the logo's surface, 3 "text4.pcx" the sky inside glob.
#include <cmath>
#include <string>
#include <vector>

#include "content/Content.h"
#include "writers/Object3DWriter.h"
#include "base/ExactMath.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

struct Vec {
  double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }

struct Uv {
  double u = 0, v = 0;
};

enum Texture : uint16_t { Plating = 0, Label = 1, LogoSurface = 2, Sky = 3 };

// A solid in the making: triangles in the world frame, each with its texture
// coordinates. Finish() turns each triangle the way it must face and appends it.
struct Triangle {
  Vec p[3];
  Uv t[3];
  uint16_t texture = 0;
};
using Solid = std::vector<Triangle>;

double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

float Clamp01(double value) { return static_cast<float>(value < 0 ? 0 : value > 1 ? 1 : value); }

uint16_t AddVertex(ObjectMesh& mesh, Vec p) {
  ObjectVertex vertex;
  vertex.x = static_cast<float>(p.x);
  vertex.y = static_cast<float>(-p.y);  // the file keeps y upwards
  vertex.z = static_cast<float>(p.z);
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const ObjectVertex& o = mesh.vertices[i];
    if (o.x == vertex.x && o.y == vertex.y && o.z == vertex.z) return static_cast<uint16_t>(i);
  }
  mesh.vertices.push_back(vertex);
  return static_cast<uint16_t>(mesh.vertices.size() - 1);
}

// Appends a solid to a mesh. Outward: every triangle is turned, where needed, so
// that its normal points away from the solid's centre (the solids here are convex or
// nearly so); Inward: towards it (glob, seen from inside); AsGiven: left as listed.
enum class Facing { Outward, Inward, AsGiven };
void Finish(ObjectMesh& mesh, Solid solid, Facing facing = Facing::Outward) {
  Vec centre;
  for (const Triangle& t : solid) centre = centre + (t.p[0] + t.p[1] + t.p[2]) * (1.0 / 3.0);
  if (!solid.empty()) centre = centre * (1.0 / static_cast<double>(solid.size()));
  for (Triangle& t : solid) {
    if (facing == Facing::AsGiven) break;
    const Vec normal = Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
    const Vec out = (t.p[0] + t.p[1] + t.p[2]) * (1.0 / 3.0) - centre;
    if ((Dot(normal, out) < 0) == (facing == Facing::Outward)) {
      std::swap(t.p[1], t.p[2]);
      std::swap(t.t[1], t.t[2]);
    }
  }
  for (const Triangle& t : solid) {
    const Vec normal = Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
    if (Dot(normal, normal) < 1e-12) continue;  // the point where a loft closes
    ObjectFace face;
    face.a = AddVertex(mesh, t.p[0]);
    face.b = AddVertex(mesh, t.p[1]);
    face.c = AddVertex(mesh, t.p[2]);
    for (int32_t k = 0; k < 3; ++k) {
      face.u[k] = Clamp01(t.t[k].u);
      face.v[k] = Clamp01(t.t[k].v);
    }
    face.colour = static_cast<uint16_t>(0x8410 + t.texture);
    face.texture = t.texture;
    mesh.faces.push_back(face);
  }
}

void AddTriangle(Solid& solid, Vec p0, Vec p1, Vec p2, Uv t0, Uv t1, Uv t2, uint16_t texture) {
  solid.push_back({{p0, p1, p2}, {t0, t1, t2}, texture});
}

// A quad p0 p1 p2 p3 in order around its outward side; the texture rectangle maps
// p0 to (u0, v0), p1 to (u1, v0), p2 to (u1, v1), p3 to (u0, v1).
void AddQuad(Solid& mesh, Vec p0, Vec p1, Vec p2, Vec p3, double u0, double v0, double u1, double v1,
             uint16_t texture) {
  AddTriangle(mesh, p0, p1, p2, {u0, v0}, {u1, v0}, {u1, v1}, texture);
  AddTriangle(mesh, p0, p2, p3, {u0, v0}, {u1, v1}, {u0, v1}, texture);
}

// A body of revolution about the z axis: rings of `sides` points at the given z with
// the given radii (x radius, y radius). An end ring of radius 0 closes in a point;
// any other end gets a flat cap unless `caps` is false. The texture's rows run
// round the body `around` times (a whole number dividing `sides`), its columns
// along it over `along` of the picture.
void AddLoft(Solid& mesh, const std::vector<Vec>& rings, int32_t sides, Vec centre, uint16_t texture,
             int32_t around, double along, bool caps = true) {
  auto ringPoint = [&](size_t r, int32_t s) {
    const double a = 2 * Pi * s / sides;
    return centre + Vec{rings[r].x * ExactCos(a), rings[r].y * ExactSin(a), rings[r].z};
  };
  for (size_t r = 0; r + 1 < rings.size(); ++r) {
    // The picture's columns run towards -z, so that (columns) x (rows) points out of
    // the body and lettering reads the right way round from outside.
    const double v0 = along * (1.0 - static_cast<double>(r) / (rings.size() - 1));
    const double v1 = along * (1.0 - static_cast<double>(r + 1) / (rings.size() - 1));
    const int32_t tile = sides / around;
    for (int32_t s = 0; s < sides; ++s) {
      const double u0 = static_cast<double>(s % tile) / tile, u1 = static_cast<double>(s % tile + 1) / tile;
      const Vec p00 = ringPoint(r, s), p01 = ringPoint(r, s + 1);
      const Vec p10 = ringPoint(r + 1, s), p11 = ringPoint(r + 1, s + 1);
      // Going round by +angle and along by +z, the outward side is (along) x (round).
      AddQuad(mesh, p00, p10, p11, p01, v0, u0, v1, u1, texture);
    }
  }
  // End caps: fans to the axis.
  const Vec front = centre + Vec{0, 0, rings.front().z}, back = centre + Vec{0, 0, rings.back().z};
  for (int32_t s = 0; s < sides; ++s) {
    const double a0 = 2 * Pi * s / sides, a1 = 2 * Pi * (s + 1) / sides;
    const Uv m{0.5, 0.5}, t0{0.5 + 0.5 * ExactCos(a0), 0.5 + 0.5 * ExactSin(a0)},
        t1{0.5 + 0.5 * ExactCos(a1), 0.5 + 0.5 * ExactSin(a1)};
    if (caps && (rings.front().x > 0 || rings.front().y > 0)) {
      AddTriangle(mesh, front, ringPoint(0, s + 1), ringPoint(0, s), m, t1, t0, texture);
    }
    if (caps && (rings.back().x > 0 || rings.back().y > 0)) {
      const size_t last = rings.size() - 1;
      AddTriangle(mesh, back, ringPoint(last, s), ringPoint(last, s + 1), m, t0, t1, texture);
    }
  }
}

// A flat wedge (wing or fin) of a given thickness: the outline p0..p3 in one plane,
// offset by +-half along `thickness`.
void AddSlab(Solid& mesh, const Vec (&outline)[4], Vec thickness, uint16_t texture, double u0, double v0,
             double u1, double v1) {
  Vec top[4], bottom[4];
  for (int32_t i = 0; i < 4; ++i) {
    top[i] = outline[i] - thickness * 0.5;
    bottom[i] = outline[i] + thickness * 0.5;
  }
  // The outline runs so that (p1 - p0) x (p2 - p0) points along -thickness.
  AddQuad(mesh, top[0], top[1], top[2], top[3], u0, v0, u1, v1, texture);
  AddQuad(mesh, bottom[0], bottom[3], bottom[2], bottom[1], u0, v0, u1, v1, texture);
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t j = (i + 1) % 4;
    AddQuad(mesh, top[i], bottom[i], bottom[j], top[j], u0, v0, u1, v0 + (v1 - v0) * 0.1, texture);
  }
}

// ---- the objects ----------------------------------------------------------------

Solid Scaled(Solid solid, double factor) {
  for (Triangle& t : solid) {
    for (Vec& p : t.p) p = p * factor;
  }
  return solid;
}

// Turns the picture on a solid's faces half a turn (both its columns and its rows
// run the other way), the solid itself staying as it is.
Solid PictureTurnedHalf(Solid solid) {
  for (Triangle& t : solid) {
    for (Uv& uv : t.t) uv = {1.0 - uv.u, 1.0 - uv.v};
  }
  return solid;
}

// Moves the picture's rows on by `share` of its height on a solid whose picture tiles
// round it (the rows wrap); each face keeps its rows together, in one tile.
Solid PictureRowsMoved(Solid solid, double share) {
  for (Triangle& t : solid) {
    double lowest = 1.0;
    for (Uv& uv : t.t) {
      uv.v += share;
      lowest = std::fmin(lowest, uv.v);
    }
    if (lowest >= 1.0) {
      for (Uv& uv : t.t) uv.v -= 1.0;
    }
  }
  return solid;
}

// Turns a solid a quarter turn about y, so that what lay along z lies along x.
Solid AlongX(Solid solid) {
  for (Triangle& t : solid) {
    for (Vec& p : t.p) p = {p.z, p.y, -p.x};
  }
  return solid;
}

constexpr double ShipScale = 1.4;
constexpr double DartScale = 1.4;

// ship1: a fighter about 20 units long, nose towards +z: hull with canopy, wings,
// tail fin, two engine pods: four meshes, so the engine's sub-object path is used.
std::vector<ObjectMesh> Ship1() {
  ObjectMesh hull, wings, fin, engines;
  Solid body, canopy;
  AddLoft(body,
          {{0.0, 0.0, 7.5}, {0.7, 0.5, 6.2}, {1.5, 1.05, 4.2}, {1.9, 1.4, 1.2}, {1.85, 1.35, -2.5},
           {1.4, 0.95, -5.5}, {1.0, 0.7, -6.5}},
          8, {0, 0, 0}, Plating, 2, 1.0);
  Finish(hull, Scaled(body, ShipScale));
  AddLoft(canopy, {{0.0, 0.0, 4.6}, {0.7, 0.55, 3.2}, {0.7, 0.55, 1.2}, {0.0, 0.0, 0.2}}, 6,
          {0, -1.15, 0}, LogoSurface, 1, 0.3);
  Finish(hull, Scaled(canopy, ShipScale));

  for (int32_t side = -1; side <= 1; side += 2) {
    const double s = side;
    Solid wing, pod;
    const Vec outline[4] = {{1.6 * s, 0.3, 2.0}, {7.5 * s, 0.6, -3.2}, {7.5 * s, 0.6, -4.6}, {1.6 * s, 0.3, -4.8}};
    AddSlab(wing, outline, {0, 0.35, 0}, Plating, 0.0, 0.6, 1.0, 1.0);
    Finish(wings, Scaled(wing, ShipScale));
    AddLoft(pod, {{0.0, 0.0, 1.2}, {0.6, 0.6, 0.3}, {0.6, 0.6, -3.6}, {0.75, 0.75, -4.4}, {0.5, 0.5, -4.7}}, 6,
            {4.2 * s, 0.9, -1.6}, Plating, 2, 0.5);
    Finish(engines, Scaled(pod, ShipScale));
  }
  Solid tail;
  const Vec finOutline[4] = {{0, -1.0, -2.5}, {0, -3.6, -5.2}, {0, -3.6, -6.2}, {0, -0.8, -6.3}};
  AddSlab(tail, finOutline, {0.3, 0, 0}, Plating, 0.0, 0.0, 0.5, 0.4);
  Finish(fin, Scaled(tail, ShipScale));
  return {hull, wings, fin, engines};
}

// lowc: a low-poly dart about 12 units long, nose towards +z, with a tail fin.
std::vector<ObjectMesh> Lowc() {
  ObjectMesh m;
  const Vec nose{0, 0, 5.0}, top{0, -1.3, -2.0}, bottom{0, 0.7, -1.5}, left{-4.2, 0.3, -3.8},
      right{4.2, 0.3, -3.8}, tail{0, -0.1, -3.2}, finTop{0, -2.6, -4.2};
  Solid body;
  AddTriangle(body, nose, right, top, {0.5, 1}, {1, 0}, {0.5, 0.3}, Plating);
  AddTriangle(body, nose, top, left, {0.5, 1}, {0.5, 0.3}, {0, 0}, Plating);
  AddTriangle(body, nose, bottom, right, {0.5, 1}, {0.5, 0.3}, {1, 0}, Plating);
  AddTriangle(body, nose, left, bottom, {0.5, 1}, {0, 0}, {0.5, 0.3}, Plating);
  AddTriangle(body, top, right, tail, {0.5, 0.6}, {1, 0.2}, {0.5, 0.1}, Plating);
  AddTriangle(body, top, tail, left, {0.5, 0.6}, {0.5, 0.1}, {0, 0.2}, Plating);
  AddTriangle(body, bottom, tail, right, {0.5, 0.6}, {0.5, 0.1}, {1, 0.2}, Plating);
  AddTriangle(body, bottom, left, tail, {0.5, 0.6}, {0, 0.2}, {0.5, 0.1}, Plating);
  Finish(m, Scaled(body, DartScale));
  // The fin: one face for each side.
  Solid finSides;
  AddTriangle(finSides, top, finTop, tail, {0.1, 0.9}, {0.3, 0.6}, {0.1, 0.6}, LogoSurface);
  AddTriangle(finSides, top, tail, finTop, {0.1, 0.9}, {0.1, 0.6}, {0.3, 0.6}, LogoSurface);
  Finish(m, Scaled(finSides, DartScale), Facing::AsGiven);
  return {m};
}

// can: a large space container, a cylinder 54 units long and 13 in radius lying
// along x, its label twice round it, with a plated rim at each end. The camera of
// scene 1 looks at the container from the side: the label is moved round by three
// of the eight faces it spans, so that its lettering faces that way rather than
// upwards, and turned half a turn, for as the loft lays it on, the lettering would
// stand on its head.
std::vector<ObjectMesh> Can() {
  ObjectMesh body, rims;
  std::vector<Vec> rings;
  for (int32_t i = 0; i <= 3; ++i) rings.push_back({13.0, 13.0, -27.0 + 18.0 * i});
  // Its ends lie inside the rims, which close it.
  Solid tube;
  AddLoft(tube, rings, 16, {0, 0, 0}, Label, 2, 1.0, false);
  Finish(body, AlongX(PictureRowsMoved(PictureTurnedHalf(tube), 0.375)));
  for (int32_t end = -1; end <= 1; end += 2) {
    Solid rim;
    AddLoft(rim, {{14.2, 14.2, -2.0}, {14.2, 14.2, 2.0}}, 16, {0, 0, 27.5 * end}, Plating, 4, 0.2);
    Finish(rims, AlongX(rim));
  }
  return {body, rims};
}

// skott: a small shot, an elongated double pyramid 2.4 units long.
std::vector<ObjectMesh> Skott() {
  ObjectMesh m;
  Solid shot;
  const Vec front{0, 0, 1.4}, back{0, 0, -1.0};
  const Vec ring[4] = {{0.4, 0, 0}, {0, 0.4, 0}, {-0.4, 0, 0}, {0, -0.4, 0}};
  for (int32_t i = 0; i < 4; ++i) {
    const Vec a = ring[i], b = ring[(i + 1) % 4];
    AddTriangle(shot, front, b, a, {0.5, 0.9}, {0.45, 0.8}, {0.55, 0.8}, LogoSurface);
    AddTriangle(shot, back, a, b, {0.5, 0.7}, {0.55, 0.8}, {0.45, 0.8}, LogoSurface);
  }
  Finish(m, shot);
  return {m};
}

// The block letters of the logo, 5 x 7 cells each.
const char* const LogoLetters[4][7] = {
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."},
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},
};

// obuk: the letters "OBUK" extruded, about 74 units wide and 24 high, facing -z.
// Only the outside of the letters is built: front and back faces per run of cells,
// and the edges where a cell meets an empty one.
std::vector<ObjectMesh> Obuk() {
  ObjectMesh m;
  constexpr double Cell = 3.4, Depth = 5.0, LetterGap = 2.0;
  constexpr double Width = 4 * 5 * Cell + 3 * LetterGap;
  constexpr double Front = -Depth / 2, Back = Depth / 2;
  for (int32_t letter = 0; letter < 4; ++letter) {
    const double left = -Width / 2 + letter * (5 * Cell + LetterGap);
    auto filled = [letter](int32_t row, int32_t column) {
      return row >= 0 && row < 7 && column >= 0 && column < 5 && LogoLetters[letter][row][column] == '#';
    };
    auto x = [left](int32_t column) { return left + column * Cell; };
    auto y = [](int32_t row) { return -3.5 * Cell + row * Cell; };
    auto u = [](double wx) { return (wx + Width / 2) / Width; };
    auto v = [](int32_t row) { return 1.0 - row / 7.0; };
    Solid solid;
    // A quad whose outside looks along `out`.
    auto face = [&solid](Vec p0, Vec p1, Vec p2, Vec p3, double u0, double v0, double u1, double v1, Vec out) {
      Solid quad;
      AddQuad(quad, p0, p1, p2, p3, u0, v0, u1, v1, LogoSurface);
      for (Triangle& t : quad) {
        if (Dot(Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]), out) < 0) {
          std::swap(t.p[1], t.p[2]);
          std::swap(t.t[1], t.t[2]);
        }
        solid.push_back(t);
      }
    };
    // Runs of filled cells, merged downwards where the next row has the same run:
    // one front, one back and two side walls for each such block.
    struct Block {
      int32_t c, end, firstRow, lastRow;
    };
    std::vector<Block> blocks;
    for (int32_t row = 0; row < 7; ++row) {
      for (int32_t c = 0; c < 5;) {
        if (!filled(row, c)) {
          ++c;
          continue;
        }
        int32_t end = c;
        while (filled(row, end)) ++end;
        bool merged = false;
        for (Block& b : blocks) {
          if (b.c == c && b.end == end && b.lastRow == row - 1) {
            b.lastRow = row;
            merged = true;
          }
        }
        if (!merged) blocks.push_back({c, end, row, row});
        c = end;
      }
    }
    for (const Block& b : blocks) {
      const double x0 = x(b.c), x1 = x(b.end), y0 = y(b.firstRow), y1 = y(b.lastRow + 1);
      const double v0 = v(b.firstRow), v1 = v(b.lastRow + 1);
      face({x0, y0, Front}, {x1, y0, Front}, {x1, y1, Front}, {x0, y1, Front}, u(x0), v0, u(x1), v1, {0, 0, -1});
      face({x0, y0, Back}, {x1, y0, Back}, {x1, y1, Back}, {x0, y1, Back}, u(x0), v0, u(x1), v1, {0, 0, 1});
      face({x0, y0, Front}, {x0, y0, Back}, {x0, y1, Back}, {x0, y1, Front}, u(x0), v0, u(x0) + 0.02, v1,
           {-1, 0, 0});
      face({x1, y0, Front}, {x1, y0, Back}, {x1, y1, Back}, {x1, y1, Front}, u(x1) - 0.02, v0, u(x1), v1,
           {1, 0, 0});
    }
    for (int32_t row = 0; row < 7; ++row) {
      // Top and bottom edges, merged along the row where they run on.
      for (int32_t side = 0; side < 2; ++side) {
        const int32_t neighbour = side == 0 ? row - 1 : row + 1;
        const double edge = side == 0 ? y(row) : y(row + 1);
        for (int32_t c = 0; c < 5;) {
          if (!filled(row, c) || filled(neighbour, c)) {
            ++c;
            continue;
          }
          int32_t end = c;
          while (filled(row, end) && !filled(neighbour, end)) ++end;
          const double x0 = x(c), x1 = x(end);
          face({x0, edge, Front}, {x1, edge, Front}, {x1, edge, Back}, {x0, edge, Back}, u(x0), v(row), u(x1),
               v(row) - 0.03, {0, side == 0 ? -1.0 : 1.0, 0});
          c = end;
        }
      }
    }
    Finish(m, solid, Facing::AsGiven);
  }
  return {m};
}

// glob: the sky, a sphere of radius 3000 about the origin seen from inside, the sky
// picture tiled four times around and twice from pole to pole.
std::vector<ObjectMesh> Glob() {
  ObjectMesh m;
  Solid sky;
  constexpr double Radius = 3000.0;
  constexpr int32_t Segments = 20, Rings = 10;
  auto point = [](int32_t ring, int32_t segment) {
    const double polar = Pi * ring / Rings, azimuth = 2 * Pi * segment / Segments;
    return Vec{Radius * ExactSin(polar) * ExactCos(azimuth), -Radius * ExactCos(polar),
               Radius * ExactSin(polar) * ExactSin(azimuth)};
  };
  for (int32_t ring = 0; ring < Rings; ++ring) {
    const double v0 = 1.0 - static_cast<double>(ring % (Rings / 2)) / (Rings / 2);
    const double v1 = v0 - 1.0 / (Rings / 2);
    for (int32_t segment = 0; segment < Segments; ++segment) {
      const double u0 = static_cast<double>(segment % (Segments / 4)) / (Segments / 4);
      const double u1 = u0 + 1.0 / (Segments / 4);
      const Vec p00 = point(ring, segment), p01 = point(ring, segment + 1);
      const Vec p10 = point(ring + 1, segment), p11 = point(ring + 1, segment + 1);
      if (ring > 0) AddTriangle(sky, p00, p01, p11, {u0, v0}, {u1, v0}, {u1, v1}, Sky);
      if (ring < Rings - 1) AddTriangle(sky, p00, p11, p10, {u0, v0}, {u1, v1}, {u0, v1}, Sky);
    }
  }
  Finish(m, sky, Facing::Inward);
  return {m};
}

void Add(std::vector<ArchiveFile>& files, const char* name, const std::vector<ObjectMesh>& meshes) {
  files.push_back({name, WriteObject3D(meshes)});
}

}  // namespace

void AddModels(std::vector<ArchiveFile>& files) {
  Add(files, "ship1.3d", Ship1());
  Add(files, "lowc.3d", Lowc());
  Add(files, "obuk.3d", Obuk());
  Add(files, "can.3d", Can());
  Add(files, "skott.3d", Skott());
  Add(files, "glob.3d", Glob());
}
