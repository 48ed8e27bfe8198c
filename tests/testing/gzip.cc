/*
 * Makes gzip data in memory and takes it apart again with zlib. Gzip compresses in a single call
 * into a buffer sized beforehand, while InflateAll loops over a small buffer and across
 * concatenated members. NoiseText makes repeatable input that leaves compression little to remove.
 */
#include "testing/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace tolvex::testing {

std::string Gzip(std::string_view text, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // Asked after deflateInit2, so the bound counts the gzip wrapper and one Z_FINISH call has room
  // to complete.
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

Inflated InflateAll(std::string_view bytes) {
  Inflated result;
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  char buffer[4096];
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    const int status = inflate(&z, Z_NO_FLUSH);
    result.text.append(buffer, sizeof buffer - z.avail_out);
    if (status == Z_STREAM_END) {
      // Recognising a member takes two bytes, so a lone trailing byte ends the loop as whole. The
      // reset keeps the input position.
      if (z.avail_in >= 2 && z.next_in[0] == 0x1f && z.next_in[1] == 0x8b) {
        inflateReset(&z);
        continue;
      }
      result.whole = true;
      break;
    }
    if (status != Z_OK) break;  // Damage, or no input left inside a member.
  }
  inflateEnd(&z);
  return result;
}

std::string NoiseText(std::size_t size, std::uint32_t seed) {
  std::string text(size, '\0');
  // Xorshift never leaves zero, so the low bit is set; seeds 2 and 3 therefore give the same text.
  std::uint32_t x = seed | 1;
  for (char& c : text) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // 33 plus 0 to 89 gives '!' to 'z': no spaces or line breaks.
    c = static_cast<char>('!' + x % 90);
  }
  return text;
}

}  // namespace tolvex::testing
