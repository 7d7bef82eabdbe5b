#include "effects/MeshRenderer.h"
// Placeholder until the renderer is written.
void InitRenderer(int32_t, int32_t) {}
void ClearDepth() {}
bool SetViewport(int32_t, int32_t) { return true; }
bool SetClip(int32_t, int32_t, int32_t, int32_t, int32_t) { return true; }
