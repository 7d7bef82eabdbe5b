// Feeds arbitrary bytes to the .mov movement parser, then flies a camera, a glow
// sprite and a face along every loaded frame: nothing may read or write outside a
// buffer or hang.
#include <cstddef>
#include <cstdint>

#include "base/Trunc.h"
#include "engine3d/Engine3D.h"
#include "engine3d/Scenes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  static Vertex3D vertices[3];
  if (!ready) {
    InitEngine(320, 200, 16);
    BuildGlowMap();
    ready = true;
  }
  const Movement movement = ParseMovement(data, size, 1000);
  ClearDepthBuffer();
  for (int32_t f = 0; f < movement.frameCount && f < 64; ++f) {
    const MovementFrame camera = MovementAt(movement, 0, f);
    SetCameraAngles(-camera.ax, -camera.ay, camera.az);
    SetCameraPosition(camera.x, camera.y, camera.z);
    const MovementFrame p = MovementAt(movement, 1, f);
    DrawGlowSprite(p.x, p.y, p.z, 2.0f);
    // A face whose camera-space corners come straight from the file's numbers.
    Face3D face;
    face.texture = TextureSet[0];
    for (int32_t k = 0; k < 3; ++k) {
      const MovementFrame q = MovementAt(movement, k, f + 1);
      vertices[k].cameraX = q.x;
      vertices[k].cameraY = q.y;
      vertices[k].cameraZ = q.z;
      face.vertex[k] = &vertices[k];
      face.u[k] = static_cast<int16_t>(TruncTo<int32_t>(q.ax) & 255);
      face.v[k] = static_cast<int16_t>(TruncTo<int32_t>(q.ay) & 255);
    }
    DrawFace(face);
  }
  return 0;
}
