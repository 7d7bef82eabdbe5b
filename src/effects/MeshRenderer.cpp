#include "effects/MeshRenderer.h"
// Placeholder until the renderer is written.
RendererState Renderer;
int32_t* EnvDepthBuffer = nullptr;
float* AngleSin = nullptr;
float* AngleCos = nullptr;
EdgeTableSet EdgeTables;
void InitRenderer(int32_t, int32_t) {}
void ClearDepth() {}
bool SetViewport(int32_t, int32_t) { return true; }
bool SetClip(int32_t, int32_t, int32_t, int32_t, int32_t) { return true; }
void ComputeNormals(EnvObject&) {}
void DrawEnvObject(EnvObject&) {}
void TurnObject(EnvObject&, uint16_t, uint16_t, uint16_t) {}
void MoveObject(EnvObject&, float, float, float) {}
bool DrawPolygon(EnvFace&) { return true; }
EnvMatrix EnvRotation(const EnvObject&) { return EnvMatrix{}; }
