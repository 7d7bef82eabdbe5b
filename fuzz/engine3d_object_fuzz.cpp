// Feeds arbitrary bytes to the .3d object parser, then draws the object: neither may
// read or write outside a buffer.
#include <cstddef>
#include <cstdint>

#include "engine3d/Engine3D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    InitEngine(320, 200, 16);
    ready = true;
  }
  Object3D object;
  ParseObject3D(object, data, size);
  SetCameraPosition(0, 0, -20);
  ClearDepthBuffer();
  DrawObject(object);
  return 0;
}
