#pragma once
// Vector helpers shared by the 2D parts and the choice of instruction set.
#include <cstdint>

// True when the processor has AVX2: the water parts then take their 256-bit paths,
// otherwise the SSE2 ones (every x86-64 processor has SSE2). Tests switch it off to
// check the other path.
extern bool UseAvx2;

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

// Eight signed 16-bit lanes divided by 8, truncated toward zero.
inline v128_t DivideBy8Wasm(v128_t v) {
  return wasm_i16x8_shr(wasm_i16x8_add(v, wasm_v128_and(wasm_i16x8_shr(v, 15), wasm_i16x8_const_splat(7))), 3);
}

// The cells start + n + offsets[n], n = 0..3, as four 32-bit lanes.
inline v128_t CellsWasm(v128_t offsets, int32_t start) {
  return wasm_i32x4_add(wasm_i32x4_add(offsets, wasm_i32x4_splat(start)), wasm_i32x4_const(0, 1, 2, 3));
}

// Four cells wrapped into the 64,000 of a map: a cell before the first counts from the
// end, one past the last from the start.
inline v128_t WrapCellsWasm(v128_t cells) {
  const v128_t count = wasm_i32x4_const_splat(320 * 200);
  cells = wasm_i32x4_add(cells, wasm_v128_and(wasm_i32x4_lt(cells, wasm_i32x4_const_splat(0)), count));
  return wasm_i32x4_sub(cells, wasm_v128_and(wasm_i32x4_ge(cells, count), count));
}

// Cells start + n + offsets[n], n = 0..3, wrapped into 0 .. 63,999.
inline v128_t WrappedCellsWasm(v128_t offsets, int32_t start) { return WrapCellsWasm(CellsWasm(offsets, start)); }

// The address in lane `Lane` of four 32-bit WebAssembly addresses.
template <int Lane, typename Entry>
inline const Entry* LaneAddress(v128_t addresses) {
  static_assert(sizeof(const void*) == sizeof(uint32_t), "32-bit WebAssembly addresses");
  return reinterpret_cast<const Entry*>(static_cast<uintptr_t>(static_cast<uint32_t>(
      wasm_i32x4_extract_lane(addresses, Lane))));
}

// The addresses of four entries of a table of 16-bit words, at the four 32-bit indices
// of `indices`: worked out in the vector rather than one scalar step at a time each.
inline v128_t WordAddressesWasm(const uint16_t* table, v128_t indices) {
  const v128_t base = wasm_i32x4_splat(static_cast<int32_t>(reinterpret_cast<uintptr_t>(table)));
  return wasm_i32x4_add(wasm_i32x4_shl(indices, 1), base);
}

// The eight 16-bit words at the addresses of `low` and `high`, each read straight into
// its lane (a lane load) rather than through a scalar load and a lane insert.
inline v128_t LoadWordsWasm(v128_t low, v128_t high) {
  v128_t v = wasm_v128_load16_lane(LaneAddress<0, uint16_t>(low), wasm_i64x2_const(0, 0), 0);
  v = wasm_v128_load16_lane(LaneAddress<1, uint16_t>(low), v, 1);
  v = wasm_v128_load16_lane(LaneAddress<2, uint16_t>(low), v, 2);
  v = wasm_v128_load16_lane(LaneAddress<3, uint16_t>(low), v, 3);
  v = wasm_v128_load16_lane(LaneAddress<0, uint16_t>(high), v, 4);
  v = wasm_v128_load16_lane(LaneAddress<1, uint16_t>(high), v, 5);
  v = wasm_v128_load16_lane(LaneAddress<2, uint16_t>(high), v, 6);
  return wasm_v128_load16_lane(LaneAddress<3, uint16_t>(high), v, 7);
}
#endif

#if defined(__SSE2__)
#include <emmintrin.h>

// Eight entries of a table of bytes or 16-bit words, at the eight 16-bit indices of
// `index`, as eight 16-bit lanes.
template <typename Entry>
inline __m128i GatherWords(const Entry* table, __m128i index) {
#if defined(__wasm_simd128__)
  // In WebAssembly each entry goes straight into its lane, at an address worked out in
  // the vector.
  if constexpr (sizeof(Entry) == 2) {
    return LoadWordsWasm(WordAddressesWasm(table, wasm_u32x4_extend_low_u16x8(index)),
                         WordAddressesWasm(table, wasm_u32x4_extend_high_u16x8(index)));
  }
#endif
  __m128i v = _mm_setzero_si128();
  v = _mm_insert_epi16(v, table[_mm_extract_epi16(index, 0)], 0);
  v = _mm_insert_epi16(v, table[_mm_extract_epi16(index, 1)], 1);
  v = _mm_insert_epi16(v, table[_mm_extract_epi16(index, 2)], 2);
  v = _mm_insert_epi16(v, table[_mm_extract_epi16(index, 3)], 3);
  v = _mm_insert_epi16(v, table[_mm_extract_epi16(index, 4)], 4);
  v = _mm_insert_epi16(v, table[_mm_extract_epi16(index, 5)], 5);
  v = _mm_insert_epi16(v, table[_mm_extract_epi16(index, 6)], 6);
  v = _mm_insert_epi16(v, table[_mm_extract_epi16(index, 7)], 7);
  return v;
}

// Eight bytes widened to eight 16-bit lanes.
inline __m128i LoadBytes8(const uint8_t* bytes) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), _mm_setzero_si128());
}

// Signed division by 8 truncating toward zero, as C's division does: negative lanes
// are biased by 7 before the arithmetic shift.
inline __m128i DivideBy8(__m128i v) {
  return _mm_srai_epi16(_mm_add_epi16(v, _mm_and_si128(_mm_srai_epi16(v, 15), _mm_set1_epi16(7))), 3);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define OBUK_HAVE_AVX2_PATHS 1
#include <immintrin.h>
#define OBUK_AVX2 __attribute__((target("avx2")))

OBUK_AVX2 inline __m256i LoadBytes16(const uint8_t* bytes) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

OBUK_AVX2 inline __m256i DivideBy8Avx2(__m256i v) {
  return _mm256_srai_epi16(_mm256_add_epi16(v, _mm256_and_si256(_mm256_srai_epi16(v, 15), _mm256_set1_epi16(7))), 3);
}

// Offsets (16 lanes of 16 bits) added to the cells start .. start + 15, as two
// registers of eight 32-bit cell numbers wrapped into 0 .. 63,999.
OBUK_AVX2 inline void WrappedCells(__m256i offsets, int32_t start, __m256i& low, __m256i& high) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i cells = _mm256_set1_epi32(64000);
  const __m256i last = _mm256_set1_epi32(63999);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i first = _mm256_add_epi32(_mm256_set1_epi32(start), lanes);
  __m256i a = _mm256_add_epi32(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(offsets)), first);
  __m256i b = _mm256_add_epi32(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(offsets, 1)),
                               _mm256_add_epi32(first, _mm256_set1_epi32(8)));
  a = _mm256_add_epi32(a, _mm256_and_si256(_mm256_cmpgt_epi32(zero, a), cells));
  b = _mm256_add_epi32(b, _mm256_and_si256(_mm256_cmpgt_epi32(zero, b), cells));
  low = _mm256_sub_epi32(a, _mm256_and_si256(_mm256_cmpgt_epi32(a, last), cells));
  high = _mm256_sub_epi32(b, _mm256_and_si256(_mm256_cmpgt_epi32(b, last), cells));
}

// Two registers of eight 32-bit lanes (each within 16 bits unsigned) packed into one
// register of sixteen 16-bit lanes in order.
OBUK_AVX2 inline __m256i PackLanes(__m256i low, __m256i high) {
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
}
#endif

#if defined(OBUK_HAVE_AVX2_PATHS)
// The same for signed lanes (within 16 bits signed).
OBUK_AVX2 inline __m256i PackSignedLanes(__m256i low, __m256i high) {
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
}
#endif
