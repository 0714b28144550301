/*
 * Rewrites QWK body bytes as FidoNet text in place, sixteen bytes per step under SSE2 and byte by
 * byte for whatever remains.
 */
#include "gate/fidotext.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace carrack {

// One pass, sixteen bytes at a time where the processor has SSE2: bodies
// run to megabytes per packet.
void qwkToFidoText(char* p, size_t n) {
  unsigned char* b = reinterpret_cast<unsigned char*>(p);
  size_t i = 0;
#ifdef __SSE2__
  const __m128i lineEnd = _mm_set1_epi8(char(0xE3)), cr = _mm_set1_epi8('\r'), nul = _mm_setzero_si128(),
                ff = _mm_set1_epi8(char(0xFF)), blank = _mm_set1_epi8(' ');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i isEnd = _mm_cmpeq_epi8(v, lineEnd);
    __m128i isBlank = _mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, ff));
    // Each mask byte is all ones where it matched, so and-not keeps the other bytes and the and
    // supplies the substitute.
    v = _mm_or_si128(_mm_andnot_si128(isEnd, v), _mm_and_si128(isEnd, cr));
    v = _mm_or_si128(_mm_andnot_si128(isBlank, v), _mm_and_si128(isBlank, blank));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), v);
  }
#endif
  // With n = 37, the vector loop covers bytes 0 to 31 and this loop covers the last five; without
  // SSE2 it covers them all.
  for (; i < n; ++i) {
    unsigned char c = b[i];
    c = c == 0xE3 ? '\r' : c;
    c = (c == 0 || c == 0xFF) ? ' ' : c;
    b[i] = c;
  }
}

}  // namespace carrack
