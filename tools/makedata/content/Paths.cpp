// The camera paths and flight paths of the four movement-driven 3D scenes.
//
// One short story: a fighter (ship1) flies round a drifting space container and off
// past it (can.mov); two fighters in formation pass the OBUK logo (obuk1.mov); two
// darts (lowc) chase each other through a quick turn (tupo.mov); a dart hunts the
// fighter, misses it twice and fires a shot that reaches it at the end of the scene
// (skjut.mov), where the closing burst then breaks out.
//
// Everything is in the engine's world frame (x right, y down, z away from the
// viewer), sampled at the show's 35 movement frames a second. Track 0 is the camera,
// track 1 (which the show does not read) holds the point the camera looks at.
// Objects point their noses (+z of their model) along their flight.
#include <cmath>
#include <functional>
#include <vector>

#include "content/Content.h"
#include "writers/Object3DWriter.h"
#include "base/ExactMath.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double FrameRate = 35.0;

struct Vec {
  double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec Normalised(Vec a) {
  const double l = Length(a);
  return l > 0 ? a * (1.0 / l) : Vec{0, 0, 1};
}
Vec Lerp(Vec a, Vec b, double t) { return a + (b - a) * t; }
double Smooth(double t) {
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}
double Degrees(double radians) { return radians * 180.0 / Pi; }

using Path = std::function<Vec(double)>;  // position at a time in seconds

// An object's angles so that its nose (+z) points along `d`: the engine turns
// about y, then x, then z, so the nose goes to (sin ay, sin ax cos ay, cos ax cos ay)
// and the top (-y) to (0, -cos ax, sin ax). Of the two turns that point the nose,
// the one with |ax| <= 90 keeps the top up: for a nose going towards -z, ay turns
// past 90 degrees instead.
MovementNumbers ObjectAt(Vec p, Vec d, double roll = 0) {
  d = Normalised(d);
  double ax, ay;
  if (d.z >= 0) {
    ay = ExactAsin(d.x);
    ax = ExactAtan2(d.y, d.z);
  } else {
    ay = Pi - ExactAsin(d.x);
    ax = ExactAtan2(-d.y, -d.z);
  }
  return MovementNumbersFor(p.x, p.y, p.z, Degrees(ax), Degrees(ay), roll);
}

// An object flying along a path, facing where it goes.
MovementNumbers Flying(const Path& path, double t, double roll = 0) {
  const double h = 0.05;
  return ObjectAt(path(t), path(t + h) - path(t - h), roll);
}

// The camera at `eye` looking at `target`. The scene sets the camera rotation from
// (-ax, -ay, az); with no roll that is the inverse of turning about x by ax and then
// about y by ay, which looks along (sin ay cos ax, sin ax, cos ay cos ax).
MovementNumbers CameraAt(Vec eye, Vec target) {
  const Vec d = Normalised(target - eye);
  const double ax = ExactAsin(d.y);
  const double ay = ExactAtan2(d.x, d.z);
  return MovementNumbersFor(eye.x, eye.y, eye.z, Degrees(ax), Degrees(ay), 0);
}

MovementNumbers Still(Vec p, double ax, double ay, double az) {
  return MovementNumbersFor(p.x, p.y, p.z, ax, ay, az);
}

struct Shot {
  Vec eye, target;
};

// A movement of `frames` frames; `frame` fills the tracks of one time.
std::vector<uint8_t> Record(int32_t tracks, int32_t frames,
                            const std::function<void(double, std::vector<MovementNumbers>&)>& frame) {
  std::vector<std::vector<MovementNumbers>> all(static_cast<size_t>(frames),
                                                std::vector<MovementNumbers>(static_cast<size_t>(tracks)));
  for (int32_t f = 0; f < frames; ++f) frame(f / FrameRate, all[static_cast<size_t>(f)]);
  return WriteMovement(tracks, all);
}

// ---- scene 1: round and past the container ------------------------------------------

Vec CanShip(double t) {
  // Comes in from behind the container, circles it once and a half, then leaves.
  double radius = 44 + 150 * ExactPow(std::fmax(0.0, 1 - t / 6), 2) + 7 * ExactPow(std::fmax(0.0, t - 17), 2);
  const double angle = Pi / 2 + 0.52 * t;
  return {radius * ExactCos(angle), -10 + 14 * ExactSin(0.45 * t), radius * ExactSin(angle)};
}

std::vector<uint8_t> CanMovementFile() {
  return Record(4, 799, [](double t, std::vector<MovementNumbers>& tracks) {
    const Vec can{0, 0, 0};
    const Vec ship = CanShip(t);
    const double around = -Pi / 2 - 0.12 * t;
    const Vec eye{100 * ExactCos(around), -30 + 10 * ExactSin(0.3 * t), 100 * ExactSin(around)};
    const Vec target = Lerp(can, ship, 0.45 - 0.2 * Smooth((t - 17) / 5));
    tracks[0] = CameraAt(eye, target);
    tracks[1] = Still(target, 0, 0, 0);
    tracks[2] = Flying(CanShip, t);
    tracks[3] = Still(can, 6 * ExactSin(0.2 * t), 9 * t, 4 * ExactSin(0.3 * t));
  });
}

// ---- scene 2: a formation past the logo ---------------------------------------------

Vec FormationLeader(double t) { return {-62 + 11 * t, -19 + 4 * ExactSin(0.8 * t), 12 - 1.5 * t}; }
Vec FormationWingman(double t) { return FormationLeader(t) + Vec{-9, 5, -9}; }

std::vector<uint8_t> Obuk1MovementFile() {
  return Record(5, 399, [](double t, std::vector<MovementNumbers>& tracks) {
    const Vec logo{0, -6, 55};
    const Vec eye{-30 + 5 * t, -22 + 1.5 * t, -70 + 1.5 * t};
    const Vec target = Lerp(logo, FormationLeader(t), 0.4);
    tracks[0] = CameraAt(eye, target);
    tracks[1] = Still(target, 0, 0, 0);
    tracks[2] = Flying(FormationLeader, t);
    tracks[3] = Flying(FormationWingman, t);
    tracks[4] = Still(logo, 4 * ExactSin(0.4 * t), 10 * ExactSin(0.35 * t), 0);
  });
}

// ---- scene 3: a quick chase --------------------------------------------------------

Vec ChaseCourse(double t, double weavePhase) {
  const double angle = -0.3 + 0.5 * t;
  const double radius = 150 + 10 * ExactSin(2.6 * t + weavePhase);
  return {radius * ExactCos(angle), -20 + 14 * ExactSin(1.9 * t + weavePhase), radius * ExactSin(angle)};
}

std::vector<uint8_t> TupoMovementFile() {
  const Path leader = [](double t) { return ChaseCourse(t + 0.5, 0.0); };
  const Path follower = [](double t) { return ChaseCourse(t, 1.1); };
  return Record(4, 199, [&](double t, std::vector<MovementNumbers>& tracks) {
    const Vec eye = ChaseCourse(t - 0.5, 2.0) + Vec{0, -8, 0};
    const Vec target = Lerp(leader(t), follower(t), 0.5);
    tracks[0] = CameraAt(eye, target);
    tracks[1] = Still(target, 0, 0, 0);
    tracks[2] = Flying(leader, t);
    tracks[3] = Flying(follower, t);
  });
}

// ---- scene 4: the hunt and the shot -------------------------------------------------

Vec HuntCourse(double t) {
  const double angle = 0.2 * t;
  return {170 * ExactCos(angle), -12 * ExactSin(2 * angle) - 10, 110 * ExactSin(angle)};
}
Vec HuntedShip(double t) { return HuntCourse(t + 1.6); }
Vec Hunter(double t) { return HuntCourse(t); }

constexpr double FireTime = 17.0;
constexpr double HitTime = 745 / FrameRate;  // the shot reaches ship1 at frame 745

// Two shots miss, passing over ship1, and the hunter loads again; the third,
// fired at FireTime, homes in and reaches ship1 at HitTime.
constexpr double MissTimes[2] = {5.0, 10.5};
constexpr double MissFlight = 2.2;

Vec HunterNose(double t) {
  return Hunter(t) + Normalised(Hunter(t + 0.05) - Hunter(t - 0.05)) * 7.5 + Vec{0, 1.3, 0};
}

Vec ShotPosition(double t) {
  for (double fired : MissTimes) {
    if (t > fired && t < fired + MissFlight) {
      const Vec from = HunterNose(fired), over = HuntedShip(fired + MissFlight * 0.7) + Vec{0, -11, 0};
      return Lerp(from, over, (t - fired) / (MissFlight * 0.7));
    }
  }
  if (t <= FireTime) return HunterNose(t);
  const double s = std::fmin(1.0, (t - FireTime) / (HitTime - FireTime));
  return Lerp(HunterNose(t), HuntedShip(t), s);
}

std::vector<uint8_t> SkjutMovementFile() {
  return Record(5, 799, [](double t, std::vector<MovementNumbers>& tracks) {
    const Vec ship = HuntedShip(t), hunter = Hunter(t);
    // From the side of the chase, a little above; while the shot flies the camera
    // swings round in front of ship1 and looks back at it, the hunter and the shot
    // coming on behind it, and it stays there for the burst.
    const Vec middle = Lerp(hunter, ship, 0.5);
    const Vec outward = Normalised(Vec{middle.x, 0, middle.z});
    const Vec side = middle + outward * 70 + Vec{0, -20, 0};
    const Vec heading = Normalised(HuntedShip(t + 0.05) - HuntedShip(t - 0.05));
    const Vec front = ship + heading * 20 + outward * 9 + Vec{0, -8, 0};
    const double close = Smooth((t - (HitTime - 3.2)) / 3.2);
    const Vec eye = Lerp(side, front, close);
    const Vec target = Lerp(middle, ship, close);
    tracks[0] = CameraAt(eye, target);
    tracks[1] = Still(target, 0, 0, 0);
    tracks[2] = Flying(HuntedShip, t);
    tracks[3] = Flying(Hunter, t);
    tracks[4] = Flying(ShotPosition, t);
  });
}

}  // namespace

void AddPaths(std::vector<ArchiveFile>& files) {
  files.push_back({"can.mov", CanMovementFile()});
  files.push_back({"tupo.mov", TupoMovementFile()});
  files.push_back({"skjut.mov", SkjutMovementFile()});
  files.push_back({"obuk1.mov", Obuk1MovementFile()});
}
