#pragma once
#include <cstdint>

// The effect parts of the show, in show order. Each owns its frame loop and returns
// when its end condition is met.
void RunRippleTitle();
void RunRotoLayers();
void RunLitWater(int32_t seconds);
void RunFogTunnel();
void RunSphereTunnel();
void RunGreetings();
