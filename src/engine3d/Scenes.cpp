#include "engine3d/Scenes.h"
// Placeholder until the engine is written.
void Load3DAssets() {}
void Run3DScenes() {}
