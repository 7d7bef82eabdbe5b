#pragma once
#include <cstdint>

#include "effects/MeshRenderer.h"

// The greetings: a picture seen through a lens of flowing noise, forty bouncing balls
// that invert the colours where they gather, "GREETS" and the greeted names in the big
// font, and an environment-mapped object tumbling at the lower right.

// Two noise grids of 41 x 61 cells (x and y), smoothed as one linear array each.
constexpr int32_t NoiseColumns = 41;
constexpr int32_t NoiseRows = 61;
constexpr int32_t NoiseCells = NoiseColumns * NoiseRows;  // 2501
struct NoiseField {
  int32_t a[NoiseCells];  // drives the x coordinates
  int32_t b[NoiseCells];  // drives the y coordinates
};

constexpr int32_t WarpTextureSize = 512;  // texels across and down
constexpr int32_t WarpTexels = WarpTextureSize * WarpTextureSize;
constexpr int32_t WarpColumns = 41;
constexpr int32_t WarpRows = 26;               // rows in use
constexpr int32_t WarpCells = WarpColumns * 27;  // 41 x 27 cells each

// Texel coordinates of the warp's grid points, and the texture they look into.
struct WarpPoints {
  int32_t gx[WarpCells];
  int32_t gy[WarpCells];
  const uint16_t* texture;  // WarpTextureSize x WarpTextureSize RGB565
};

// Cells the noise is seeded into: during the warm-up, and every frame.
constexpr int32_t NoiseWarmUpSeedCell = 1845;
constexpr int32_t NoiseFrameSeedCell = 1968;
constexpr int32_t NoiseSeedCount = 59;
constexpr int32_t NoiseWarmUpRows = 59;
constexpr int32_t NoiseFrameRows = 48;
constexpr int32_t NoiseClampCells = 1107;  // rows 0..26
constexpr int32_t NoiseLimit = 128;

// Sets 59 cells from `firstCell` on to random values -200..199, A before B per cell.
void SeedNoise(NoiseField& noise, int32_t firstCell);
// Averages each cell with its three neighbours in the next row, moving the noise up a
// row and spreading it sideways.
void SmoothNoise(NoiseField& noise, int32_t rows);
// Values beyond +-128 in rows 0..26 start again from 0.
void ClampNoise(NoiseField& noise);
// The grid points from rows 0..25 of the noise, limited to the warp texture.
void BuildWarpPoints(const NoiseField& noise, WarpPoints& grid);
// Fills the 320 x 200 target by interpolating the grid over 8 x 8 blocks.
void WarpGrid(const WarpPoints& grid, uint16_t* target);

// The soft ball: 64 x 64 bytes, 127 in the middle, 0 at the rim.
constexpr int32_t BlobSize = 64;
constexpr int32_t BlobSpritePixels = BlobSize * BlobSize;
constexpr int32_t BlobThreshold = 96;  // summed brightness that inverts the frame
void BuildBlobSprite(uint8_t* sprite);
// Adds the sprite into a 320 x 200 byte buffer at (x, y), saturating at 255. The
// sprite must fit: x 0..256, y 0..136.
void AddBlob(int32_t x, int32_t y, const uint8_t* sprite, uint8_t* buffer);
// The frame's pixels under a summed brightness of 96 or more turn negative.
uint16_t InvertPixel(uint16_t p);
void InvertUnderBlobs(const uint8_t* blobs, uint16_t* frame);

constexpr int32_t BallCount = 40;
struct Ball {
  float x = 0.0f, y = 0.0f;
  float xSpeed = 0.0f, ySpeed = 0.0f;  // pixels per tick
};
void StartBall(Ball& ball);
// Moves a ball by the elapsed ticks and lets it bounce off the walls and the floor.
void MoveBall(Ball& ball, int32_t ticks);

// The big font: 32 x 32 glyphs in FontPicture, 10 per row.
constexpr int32_t BigGlyphSize = 32;
int32_t BigGlyph(char c);
void DrawBigText(int32_t x, int32_t y, const char* text, uint16_t* target);

constexpr int32_t GreetNameCount = 10;
constexpr int32_t GreetFirstSync = 112;  // name i shows while the sync value is 112 + i
constexpr int32_t GreetEndSync = 5;
extern const char* const GreetNames[GreetNameCount];

// The tumbling object and the tables it is built from.
constexpr int32_t GreetCornerCount = 270;
constexpr int32_t GreetFaceCount = 516;
extern const float GreetCornerTable[GreetCornerCount][3];
extern const int32_t GreetFaceTable[GreetFaceCount][3];
extern EnvObject GreetObject;
void BuildGreetObject();

// The part's own state besides its buffers.
struct GreetNamePlace {
  int16_t x = 0, y = 0;
};
struct GreetState {
  GreetNamePlace places[GreetNameCount];
  Ball balls[BallCount];
  bool smoothNow = true;  // the noise is smoothed on every second tick
};
// The set-up: name places, noise warm-up, warp texture (from Slem256Picture), blob
// sprite, balls, and the object drawn into `frame`.
void StartGreetings(GreetState& state, uint16_t* frame);
// One frame after `ticks` ticks, with the music's sync value.
void GreetFrame(GreetState& state, uint16_t* frame, int32_t ticks, int32_t syncValue);
// Frees the blob sprite and buffer.
void EndGreetings();

// The buffers of the part (allocated when it starts).
extern NoiseField* GreetNoise;
extern WarpPoints* GreetWarp;
extern uint16_t* WarpTexture;
extern uint8_t* BlobSprite;
extern uint8_t* BlobBuffer;  // 320 x 200 bytes, cleared every frame
