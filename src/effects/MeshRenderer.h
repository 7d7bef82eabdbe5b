#pragma once
#include <cstdint>

// The z-buffered, environment-mapped mesh renderer of the ball and greetings parts.
void InitRenderer(int32_t width, int32_t height);
void ClearDepth();
bool SetViewport(int32_t width, int32_t height);
bool SetClip(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t nearDistance);
