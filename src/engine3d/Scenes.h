#pragma once

// The 3D engine's start-up load and the five 3D scenes.
void Load3DAssets();
void Run3DScenes();
