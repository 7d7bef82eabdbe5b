/*
 * Builds each 320 x 200 frame in layers, back to front: the warped picture, the colours inverted
 * under the summed balls, the text, then the object. Noise seeded in a far row creeps towards row
 * 0 as it is smoothed, and its first 26 rows displace the texture coordinates of a coarse grid.
 * StartGreetings must run before the first GreetFrame, because it fills the buffers that the frame
 * code reaches through file-level pointers. Elapsed ticks drive the noise, the balls' positions
 * and the object's turn, while sync values choose the name and end the loop.
 */
#include "effects/Greetings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "assets/Pictures.h"
#include "base/Random.h"
#include "base/Trunc.h"
#include "effects/Parts.h"
#include "music/Music.h"
#include "platform/Display.h"
#include "show/Show.h"

// Ten groups of our own, in the order of the sync values 112..121.
const char* const GreetNames[GreetNameCount] = {
    "MOONSOFT", "KRAKE", "VORTEX", "ZEPHYR", "BLUE FROG",
    "NEBULA",   "QUARK", "HALCYON", "OXO",   "SPECTRA",
};

EnvObject GreetObject;
NoiseField* GreetNoise = nullptr;
WarpPoints* GreetWarp = nullptr;
uint16_t* WarpTexture = nullptr;
uint8_t* BlobSprite = nullptr;
uint8_t* BlobBuffer = nullptr;

namespace {

constexpr int32_t FrameRowPixels = 320;
constexpr int32_t FramePixelCount = 64000;
constexpr int32_t BlockSize = 8;
constexpr int32_t PictureOffset = 128;  // the picture's corner in the warp texture
constexpr int32_t PictureSize = 256;

// The faces hold pointers into the corner array, so it must stay in place as long as the object is
// drawn.
EnvCorner GreetCorners[GreetCornerCount];
EnvFace GreetFaces[GreetFaceCount];

inline int32_t NoiseValue() { return Rand() % 400 - 200; }

inline int32_t ClampTexel(int32_t value) {
  if (value < 0) return 0;
  if (value > WarpTextureSize - 1) return WarpTextureSize - 1;
  return value;
}

}  // namespace

// Both seed cells in use begin a row: 1845 is 45 * 41 and 1968 is 48 * 41. The 59 cells run 18
// past that row's end into the next. firstCell may be 2442 at most, or the writes leave the
// arrays.
void SeedNoise(NoiseField& noise, int32_t firstCell) {
  for (int32_t k = 0; k < NoiseSeedCount; ++k) {
    noise.a[firstCell + k] = NoiseValue();
    noise.b[firstCell + k] = NoiseValue();
  }
}

// At most 59 rows: the last cell is then 2418, which reads as far as cell 2460 of 2501. Row ends
// are not treated specially, so in column 0 the neighbour k + 40 is the last cell of the same row.
void SmoothNoise(NoiseField& noise, int32_t rows) {
  // Every cell read besides k lies further on and still holds its old value.
  const int32_t cells = rows * NoiseColumns;
  for (int32_t k = 0; k < cells; ++k) {
    noise.a[k] = (noise.a[k] + noise.a[k + 40] + noise.a[k + 41] + noise.a[k + 42]) >> 2;
    noise.b[k] = (noise.b[k] + noise.b[k + 40] + noise.b[k + 41] + noise.b[k + 42]) >> 2;
  }
}

// A cell out of range restarts instead of sticking at the limit: 128 stays, 129 becomes 0. Values
// within the limit keep the x coordinates of BuildWarpPoints between about 41 and 303, well inside
// the texture.
void ClampNoise(NoiseField& noise) {
  for (int32_t k = 0; k < NoiseClampCells; ++k) {
    if (noise.a[k] > NoiseLimit || noise.a[k] < -NoiseLimit) noise.a[k] = 0;
    if (noise.b[k] > NoiseLimit || noise.b[k] < -NoiseLimit) noise.b[k] = 0;
  }
}

// Without noise the grid spans only 6 texels across (0.15 * 40) and 3 down (0.15 * 25, cut from
// 3.75), so nearly all the distortion comes from the noise. Column 0 then looks at 170 - 0.54 =
// 169.46, inside the picture, which starts at 128.
void BuildWarpPoints(const NoiseField& noise, WarpPoints& grid) {
  constexpr float Spread = 0.15f;
  const double shiftX = static_cast<double>(Spread) * 3.6;
  const double shiftY = static_cast<double>(Spread) * 1.9;
  for (int32_t j = 0; j < WarpRows; ++j) {
    const int32_t rowSpread = static_cast<int32_t>(Spread * static_cast<float>(j));
    for (int32_t l = 0; l < WarpColumns; ++l) {
      const int32_t cell = j * WarpColumns + l;
      const int32_t columnSpread = static_cast<int32_t>(Spread * static_cast<float>(l));
      const int32_t x = Trunc(static_cast<double>(noise.a[cell] + columnSpread) - shiftX + 170.0);
      const int32_t y = Trunc(static_cast<double>(noise.b[cell] + rowSpread) - shiftY + 175.0);
      // The noise may reach past the texture (the first grid is built from noise
      // that has not been clamped yet); every lookup stays inside it. The blocks
      // interpolate between their corners, so limiting the corners is enough.
      grid.gx[cell] = ClampTexel(x);
      grid.gy[cell] = ClampTexel(y);
    }
  }
}

void WarpGrid(const WarpPoints& grid, uint16_t* target) {
  constexpr int32_t One = 65536;
  const uint16_t* texture = grid.texture;
  // The last grid row and column only close the blocks before them, so 25 x 40 blocks cover the
  // frame.
  for (int32_t br = 0; br < WarpRows - 1; ++br) {
    for (int32_t bc = 0; bc < WarpColumns - 1; ++bc) {
      const int32_t tl = br * WarpColumns + bc;
      const int32_t tr = tl + 1, bl = tl + WarpColumns, brn = bl + 1;
      // Coordinates are 16.16 fixed point; the largest, 511 * 65536, still fits in 32 bits.
      int32_t leftX = grid.gx[tl] * One, leftY = grid.gy[tl] * One;
      int32_t rightX = grid.gx[tr] * One, rightY = grid.gy[tr] * One;
      const int32_t leftStepX = (grid.gx[bl] * One - leftX) >> 3;
      const int32_t leftStepY = (grid.gy[bl] * One - leftY) >> 3;
      const int32_t rightStepX = (grid.gx[brn] * One - rightX) >> 3;
      const int32_t rightStepY = (grid.gy[brn] * One - rightY) >> 3;
      uint16_t* row = target + br * BlockSize * FrameRowPixels + bc * BlockSize;
      for (int32_t r = 0; r < BlockSize; ++r, row += FrameRowPixels) {
        // Corners at 169 and 177 give 524288 >> 3 = 65536, one texel per pixel. The edge values
        // are multiples of 8192, so this shift drops no bits.
        const int32_t stepX = (rightX - leftX) >> 3, stepY = (rightY - leftY) >> 3;
        int32_t x = leftX, y = leftY;
        for (int32_t c = 0; c < BlockSize; ++c) {
          row[c] = texture[(y >> 16) * WarpTextureSize + (x >> 16)];
          x += stepX;
          y += stepY;
        }
        leftX += leftStepX;
        leftY += leftStepY;
        rightX += rightStepX;
        rightY += rightStepY;
      }
    }
  }
}

void BuildBlobSprite(uint8_t* sprite) {
  for (int32_t r = 0; r < BlobSize; ++r) {
    for (int32_t c = 0; c < BlobSize; ++c) {
      // 2.9 * 32 is 92.8, which puts the centre at row and column 32. With the second factor
      // below, d grows by 8.41 per pixel and passes 255 about 30 pixels out.
      const double dx = 2.9 * c - 92.8, dy = 2.9 * r - 92.8;
      const int32_t d = Trunc(2.9 * std::sqrt(dx * dx + dy * dy));
      sprite[r * BlobSize + c] = static_cast<uint8_t>(-d);  // the low byte of -d
    }
  }
  // At the centre d is 0, and so is its low byte, which would leave a dark hole in the brightest
  // spot.
  sprite[32 * BlobSize + 32] = 255;
  sprite[31 * BlobSize + 31] = 255;
  // Past the radius the distance wraps round to bright values again; cut them off.
  for (int32_t r = 0; r < BlobSize; ++r) {
    for (int32_t c = 0; c < BlobSize; ++c) {
      // Inside this box d is at most 202, so nothing has wrapped. Outside it, true values are 105
      // or less, while wrapped ones are 0 or at least 132 (d = 380 in the corner), so 130
      // separates them.
      const bool outside = r < 15 || r > 49 || c < 15 || c > 49;
      if (outside && sprite[r * BlobSize + c] > 130) sprite[r * BlobSize + c] = 0;
    }
  }
  // Halved, a single ball reaches the threshold of 96 only within about 7 pixels of its centre;
  // further out it takes overlapping balls.
  for (int32_t i = 0; i < BlobSpritePixels; ++i) sprite[i] = static_cast<uint8_t>(sprite[i] >> 1);
}

void AddBlob(int32_t x, int32_t y, const uint8_t* sprite, uint8_t* buffer) {
  for (int32_t r = 0; r < BlobSize; ++r) {
    uint8_t* out = buffer + (y + r) * FrameRowPixels + x;
    const uint8_t* in = sprite + r * BlobSize;
#if defined(__SSE2__)
    // Four steps cover a row. The unaligned loads are needed because x can be any column.
    for (int32_t c = 0; c < BlobSize; c += 16) {
      const __m128i sum = _mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + c)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + c)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), sum);
    }
#else
    for (int32_t c = 0; c < BlobSize; ++c) {
      const uint32_t sum = static_cast<uint32_t>(out[c]) + in[c];
      out[c] = static_cast<uint8_t>(sum > 255u ? 255u : sum);
    }
#endif
  }
}

uint16_t InvertPixel(uint16_t p) {
  // Compared as one 16-bit value: red below 18 (and pure red 18) turns white.
  if (p <= 0x9000) return 0xFFFF;
  // Values above 0x9000 give 1 to 0x6FFF: 0x9001 becomes 0x6FFF and 0xFFFF becomes 1, so no result
  // is black.
  return static_cast<uint16_t>(65536 - p);
}

void InvertUnderBlobs(const uint8_t* blobs, uint16_t* frame) {
  int32_t i = 0;
#if defined(__SSE2__)
  // Eight pixels at a time; the unsigned comparison with 0x9000 is a signed one on
  // values with the top bit flipped.
  const __m128i zero = _mm_setzero_si128();
  // The comparison is strictly greater, hence one less than the threshold.
  const __m128i below = _mm_set1_epi16(BlobThreshold - 1);
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  const __m128i limit = _mm_set1_epi16(0x9000 - 0x8000);
  for (; i + 8 <= FramePixelCount; i += 8) {
    const __m128i blob = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(blobs + i)), zero);
    const __m128i inside = _mm_cmpgt_epi16(blob, below);
    // Without a lane at the threshold the eight pixels stay as they are, so the frame is neither
    // read nor written.
    if (_mm_movemask_epi8(inside) == 0) continue;
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + i));
    const __m128i bright = _mm_cmpgt_epi16(_mm_xor_si128(p, flip), limit);  // p > 0x9000
    // 0 - p wraps to 65536 - p in 16 bits; lanes that are not bright are then forced to 0xFFFF, as
    // in InvertPixel.
    const __m128i inverted = _mm_or_si128(_mm_sub_epi16(zero, p), _mm_andnot_si128(bright, _mm_set1_epi16(-1)));
    const __m128i result = _mm_or_si128(_mm_and_si128(inside, inverted), _mm_andnot_si128(inside, p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i), result);
  }
#endif
  // 64000 is a multiple of 8, so this loop has work only when the SSE2 one is not built.
  for (; i < FramePixelCount; ++i) {
    if (blobs[i] >= BlobThreshold) frame[i] = InvertPixel(frame[i]);
  }
}

void StartBall(Ball& ball) {
  ball.x = static_cast<float>(Rand() % 255);
  ball.y = 0.0f;
  ball.ySpeed = 0.0f;
  ball.xSpeed = static_cast<float>((Rand() % 100 - 50) / 30.0);
}

// The limits 255 and 135 keep the 64 x 64 sprite inside the frame (255 + 64 = 319, 135 + 64 =
// 199), as AddBlob requires.
void MoveBall(Ball& ball, int32_t ticks) {
  const float t = static_cast<float>(ticks);
  ball.x += t * ball.xSpeed;
  ball.y += t * ball.ySpeed;
  ball.ySpeed = static_cast<float>(ball.ySpeed + 0.05);  // once a frame, whatever the ticks
  if (ball.x < 0.0f) {
    ball.x = 0.0f;
    // Each wall gives a new random speed away from itself: 0.1 to 1.5 here, -1.6 to -0.2 at the
    // right.
    ball.xSpeed = static_cast<float>((Rand() % 15 + 1) / 10.0);
  }
  if (ball.x > 255.0f) {
    ball.x = 255.0f;
    ball.xSpeed = static_cast<float>((Rand() % 15 - 16) / 10.0);
  }
  if (ball.y > 135.0f) {
    ball.y = 135.0f;
    // The floor throws the ball up at 1.0 to 3.9. At one tick a frame, 3.9 would climb about 154
    // pixels, more than the 135 available, so the top needs a test too.
    ball.ySpeed = static_cast<float>(-((Rand() % 30 + 10) / 10.0));
  }
  if (ball.y < 0.0f) {
    ball.ySpeed = -ball.ySpeed;
    ball.y = 0.0f;
  }
}

int32_t BigGlyph(char c) {
  if (c == '!') return 0;
  if (c == '?') return 1;
  if (c >= 'A' && c <= 'Z') return 3 + (c - 'A');
  return 2;  // the space, and any character without a glyph of its own
}

void DrawBigText(int32_t x, int32_t y, const char* text, uint16_t* target) {
  for (; *text; ++text, x += BigGlyphSize) {
    const int32_t g = BigGlyph(*text);
    // For example 'R' is glyph 20: third glyph row, first column.
    const uint16_t* glyph = FontPicture + (g / 10) * BigGlyphSize * FrameRowPixels + (g % 10) * BigGlyphSize;
    for (int32_t gr = 0; gr < BigGlyphSize; ++gr) {
      for (int32_t gc = 0; gc < BigGlyphSize; ++gc) {
        // Only the frame's bounds are tested: a glyph past the right edge goes on in
        // the next row, and pixel 0 is never written.
        const int64_t i = static_cast<int64_t>(y) * FrameRowPixels + x + gr * FrameRowPixels + gc;
        if (i <= 0 || i >= FramePixelCount) continue;
        const uint16_t texel = glyph[gr * FrameRowPixels + gc];
        // Texel 0 is transparent, so the picture shows between the strokes.
        if (texel != 0) target[i] = texel;
      }
    }
  }
}

void BuildGreetObject() {
  for (int32_t i = 0; i < GreetCornerCount; ++i) {
    GreetCorners[i] = EnvCorner{};
    GreetCorners[i].x = GreetCornerTable[i][0];
    GreetCorners[i].y = GreetCornerTable[i][1];
    GreetCorners[i].z = GreetCornerTable[i][2];
  }
  for (int32_t i = 0; i < GreetFaceCount; ++i) {
    EnvFace& face = GreetFaces[i];
    for (int32_t k = 0; k < 3; ++k) face.corners[k] = &GreetCorners[GreetFaceTable[i][k]];
    face.count = 3;
    face.mode = EnvModeTextured;
    face.texture = EnvPicture;
  }
  GreetObject.faces = GreetFaces;
  GreetObject.corners = GreetCorners;
  GreetObject.faceCount = GreetFaceCount;
  GreetObject.cornerCount = GreetCornerCount;
  GreetObject.positionX = 1040.0f;
  GreetObject.positionY = 600.0f;
  GreetObject.positionZ = 2500.0f;
  GreetObject.angleA = 16680;
  GreetObject.angleB = 1;
  GreetObject.angleC = 1;
  // Called last, when the object's corners, faces and counts are all in place.
  ComputeNormals(GreetObject);
}

void StartGreetings(GreetState& state, uint16_t* frame) {
  for (int32_t i = 0; i < GreetNameCount; ++i) {
    const int32_t n = static_cast<int32_t>(std::strlen(GreetNames[i]));
    // Nine letters, the longest name, leave x 0..13, and their 288 pixels end by column 301. A
    // much longer name would make the divisor zero or negative.
    state.places[i].x = static_cast<int16_t>(Rand() % (320 - 34 * n));
    state.places[i].y = static_cast<int16_t>(Rand() % 165);
  }

  // The noise, the grid and the texture live on after the part (nothing frees them);
  // a second run reuses them.
  if (!GreetNoise) GreetNoise = static_cast<NoiseField*>(std::malloc(sizeof(NoiseField)));
  if (!GreetWarp) GreetWarp = static_cast<WarpPoints*>(std::malloc(sizeof(WarpPoints)));
  BuildGreetObject();
  NoiseField& noise = *GreetNoise;
  WarpPoints& grid = *GreetWarp;
  std::memset(&noise, 0, sizeof noise);
  // Until the first tick rebuilds the grid, every point looks at texel 0, which lies in the black
  // border.
  std::memset(grid.gx, 0, sizeof grid.gx);
  std::memset(grid.gy, 0, sizeof grid.gy);

  // Noise climbs one row per pass, so it needs about 45 passes from the seeded row to reach row 0;
  // 100 fill the whole visible part.
  for (int32_t pass = 0; pass < 100; ++pass) {
    SeedNoise(noise, NoiseWarmUpSeedCell);
    SmoothNoise(noise, NoiseWarmUpRows);
  }

  if (!WarpTexture) WarpTexture = static_cast<uint16_t*>(std::malloc(WarpTexels * sizeof(uint16_t)));
  std::memset(WarpTexture, 0, WarpTexels * sizeof(uint16_t));
  for (int32_t row = 0; row < PictureSize; ++row) {
    // Centring the picture leaves 128 black texels on every side for displaced coordinates to land
    // on.
    std::memcpy(WarpTexture + (PictureOffset + row) * WarpTextureSize + PictureOffset,
                Slem256Picture + row * PictureSize, PictureSize * sizeof(uint16_t));
  }
  grid.texture = WarpTexture;

  BlobSprite = static_cast<uint8_t*>(std::malloc(BlobSpritePixels));
  BlobBuffer = static_cast<uint8_t*>(std::malloc(FramePixelCount));
  BuildBlobSprite(BlobSprite);
  for (Ball& ball : state.balls) StartBall(ball);
  // The faces keep this pointer, so GreetFrame must be given the same frame.
  for (int32_t i = 0; i < GreetFaceCount; ++i) GreetFaces[i].target = frame;
  state.smoothNow = true;
}

// A frame is a call of its own, never inlined into the part's loop: a browser's
// WebAssembly engine swaps in its optimised code for a function only between calls,
// and the loop is entered once for the whole part.
[[gnu::noinline]] void GreetFrame(GreetState& state, uint16_t* frame, int32_t ticks, int32_t syncValue) {
  NoiseField& noise = *GreetNoise;
  WarpPoints& grid = *GreetWarp;
  ClearDepth();

  // Row 48 lies just past the 48 rows smoothed below, which draw their fresh values from it.
  SeedNoise(noise, NoiseFrameSeedCell);  // every frame, also without a tick
  if (ticks > 0) {
    BuildWarpPoints(noise, grid);
    for (int32_t i = 0; i < ticks; ++i) {
      // The flag carries over between frames: three ticks starting from true smooth twice, and the
      // next frame starts with false.
      if (state.smoothNow) SmoothNoise(noise, NoiseFrameRows);  // every second tick
      state.smoothNow = !state.smoothNow;
    }
    ClampNoise(noise);
  }
  // Overwrites every pixel, so it must precede the other layers. The text follows the inversion
  // and keeps its own colours.
  WarpGrid(grid, frame);

  std::memset(BlobBuffer, 0, FramePixelCount);
  for (const Ball& ball : state.balls) {
    AddBlob(static_cast<int32_t>(ball.x), static_cast<int32_t>(ball.y), BlobSprite, BlobBuffer);
  }
  for (Ball& ball : state.balls) MoveBall(ball, ticks);
  InvertUnderBlobs(BlobBuffer, frame);

  DrawBigText(50, 3, "GREETS", frame);
  const int32_t name = syncValue - GreetFirstSync;
  // Other sync values show no name, and the test also keeps the index inside both tables.
  if (name >= 0 && name < GreetNameCount) {
    DrawBigText(state.places[name].x, state.places[name].y, GreetNames[name], frame);
  }

  DrawEnvObject(GreetObject);
  // The angle wraps at 65536, after about 109 ticks.
  GreetObject.angleB = static_cast<uint16_t>(GreetObject.angleB + 600u * static_cast<uint32_t>(ticks));
}

// The pointers are cleared, so a second call does no harm, but GreetFrame needs a new
// StartGreetings first.
void EndGreetings() {
  std::free(BlobSprite);
  std::free(BlobBuffer);
  BlobSprite = nullptr;
  BlobBuffer = nullptr;
}

void RunGreetings() {
  auto* frame = static_cast<uint16_t*>(DisplayLock());
  GreetState state;
  StartGreetings(state, frame);
  // Read after the set-up, so the time spent there does not count as ticks in the first frame.
  uint32_t lastTick = TickCounter.load();
  for (;;) {
    DisplayUnlock();
    int32_t ticks = 0;
    const uint32_t now = TickCounter.load();
    if (now > lastTick) {
      ticks = static_cast<int32_t>(now - lastTick);
      lastTick = now;
    }
    GreetFrame(state, frame, ticks, SyncValue);
    FrameService();
    DisplayUpdate();
    // Tested after drawing, so at least one frame is shown.
    if (SyncValue == GreetEndSync) break;
  }
  EndGreetings();
}
