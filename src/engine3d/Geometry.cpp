// Camera, rotation matrices, the model-to-camera matrix, vertex transformation and
// the projection rule shared by the filler and the glow sprites.
#include <cmath>

#include "assets/Tables.h"
#include "base/Trunc.h"
#include "engine3d/Engine3D.h"
#include "base/ExactMath.h"
#include "base/Extended.h"

CameraRecord Camera{0, 0, 0, IdentityMatrix()};
int16_t ProjectionCentreX = 160;
int16_t ProjectionCentreY = 100;

namespace {

Matrix RotationX(float s, float c) {
  Matrix m;
  m.m[0][0] = 1;
  m.m[1][1] = c;
  m.m[1][2] = s;
  m.m[2][1] = -s;
  m.m[2][2] = c;
  m.m[3][3] = 1;
  return m;
}

Matrix RotationY(float s, float c) {
  Matrix m;
  m.m[0][0] = c;
  m.m[0][2] = s;
  m.m[1][1] = 1;
  m.m[2][0] = -s;
  m.m[2][2] = c;
  m.m[3][3] = 1;
  return m;
}

Matrix RotationZ(float s, float c) {
  Matrix m;
  m.m[0][0] = c;
  m.m[0][1] = -s;
  m.m[1][0] = s;
  m.m[1][1] = c;
  m.m[2][2] = 1;
  m.m[3][3] = 1;
  return m;
}

// Turn about y first, then about x, then about z: Rz . (Rx . Ry).
void Compose(const Matrix& rx, const Matrix& ry, const Matrix& rz, Matrix& result) {
  Matrix t;
  MatMul(rx, ry, t);
  MatMul(rz, t, result);
}

int32_t WholeDegrees(int32_t angle) {
  int32_t a = angle % 360;
  if (a < 0) a += 360;
  return a;
}

// Camera angles into 0..360 by whole turns (exactly 360 stays 360). Angles from a
// damaged movement that no number of turns brings into range (infinite, or so large
// that a turn no longer changes them) are taken as 0.
float CameraDegrees(float a) {
  if (!std::isfinite(a)) return 0.0f;
  if (std::fabs(a) > 1.0e6f) {
    a = std::fmod(a, 360.0f);
  }
  while (a > 360.0f) a -= 360.0f;
  while (a < 0.0f) a += 360.0f;
  return a;
}

}  // namespace

Matrix IdentityMatrix() {
  Matrix m;
  for (int32_t i = 0; i < 4; ++i) m.m[i][i] = 1;
  return m;
}

void MatMul(const Matrix& a, const Matrix& b, Matrix& c) {
  Matrix r;
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
      float sum = a.m[i][0] * b.m[0][j];
      sum += a.m[i][1] * b.m[1][j];
      sum += a.m[i][2] * b.m[2][j];
      sum += a.m[i][3] * b.m[3][j];
      r.m[i][j] = sum;
    }
  }
  c = r;
}

void RotationFromAngles(int32_t ax, int32_t ay, int32_t az, Matrix& result) {
  const int32_t x = WholeDegrees(ax), y = WholeDegrees(ay), z = WholeDegrees(az);
  Compose(RotationX(static_cast<float>(SinTable[x]), static_cast<float>(CosTable[x])),
          RotationY(static_cast<float>(SinTable[y]), static_cast<float>(CosTable[y])),
          RotationZ(static_cast<float>(SinTable[z]), static_cast<float>(CosTable[z])), result);
}

void SetCameraAngles(float a, float b, float c) {
  constexpr double Radians = 0.0174532925199;
  const double ra = CameraDegrees(a) * Radians;
  const double rb = CameraDegrees(b) * Radians;
  const double rc = CameraDegrees(c) * Radians;
  Compose(RotationX(static_cast<float>(ExactSin(ra)), static_cast<float>(ExactCos(ra))),
          RotationY(static_cast<float>(ExactSin(rb)), static_cast<float>(ExactCos(rb))),
          RotationZ(static_cast<float>(ExactSin(rc)), static_cast<float>(ExactCos(rc))), Camera.rotation);
}

void SetCameraPosition(float x, float y, float z) {
  Camera.x = x;
  Camera.y = y;
  Camera.z = z;
}

void ModelToCamera(int32_t ax, int32_t ay, int32_t az, float x, float y, float z, Matrix& result) {
  Matrix t;
  RotationFromAngles(ax, ay, az, t);
  t.m[0][3] = x - Camera.x;
  t.m[1][3] = y - Camera.y;
  t.m[2][3] = z - Camera.z;
  MatMul(Camera.rotation, t, result);
}

void TransformVertex(const Matrix& m, Vertex3D& vertex) {
  const float x = vertex.modelX, y = vertex.modelY, z = vertex.modelZ;
  float out[3];
  for (int32_t i = 0; i < 3; ++i) {
    float sum = m.m[i][0] * x;
    sum += m.m[i][1] * y;
    sum += m.m[i][2] * z;
    sum += m.m[i][3];
    out[i] = sum;
  }
  vertex.cameraX = out[0];
  vertex.cameraY = out[1];
  vertex.cameraZ = out[2] == 0.0f ? 0.1f : out[2];
}

int32_t ProjectCoordinateExtended(float value, float z, int32_t centre) {
  const Extended inverse = DivX(ExtendedFromInt(1), ExtendedFromDouble(z));
  const Extended scaled = MulX(MulX(ExtendedFromDouble(value), inverse), ExtendedFromInt(256));
  // Truncated to 64 bits first, then to the low 32, as TruncTo does.
  return static_cast<int32_t>(TruncExtended(AddX(scaled, ExtendedFromInt(centre))));
}

void CameraPoint(float x, float y, float z, float& cx, float& cy, float& cz) {
  // Column 3 of Camera.rotation . T for T = the unrotated translation (x, y, z) minus
  // the camera, which is all that a model point (0, 0, 0) picks up: the same float
  // sums as ModelToCamera followed by TransformVertex, without the rotation part.
  const float tx = x - Camera.x, ty = y - Camera.y, tz = z - Camera.z;
  float out[3];
  for (int32_t i = 0; i < 3; ++i) {
    const float (&r)[4] = Camera.rotation.m[i];
    float sum = r[0] * tx;
    sum += r[1] * ty;
    sum += r[2] * tz;
    sum += r[3] * 1.0f;
    out[i] = sum;
  }
  cx = out[0];
  cy = out[1];
  cz = out[2] == 0.0f ? 0.1f : out[2];
}
