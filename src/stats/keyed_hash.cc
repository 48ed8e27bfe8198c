#include "stats/keyed_hash.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <ctime>

namespace tolvex {
namespace {

// From getrandom(2), without waiting: early at boot, before the kernel's
// pool is ready, a run reads /dev/urandom instead of hanging.
bool FillFromGetrandom(unsigned char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = getrandom(bytes + done, size - done, GRND_NONBLOCK);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// For a kernel without getrandom(2), or a sandbox that refuses it.
bool FillFromUrandom(unsigned char* bytes, std::size_t size) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  return done == size;
}

std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The last resort: far weaker than the random source, but it still differs
// from run to run and cannot be read off the log.
HashKey KeyFromClock() {
  timespec wall{};
  timespec steady{};
  clock_gettime(CLOCK_REALTIME, &wall);
  clock_gettime(CLOCK_MONOTONIC, &steady);
  const auto u = [](long long v) { return static_cast<std::uint64_t>(v); };
  // Where the stack lies varies from run to run where the system places it
  // at random.
  const int on_stack = 0;
  std::uint64_t state = (u(wall.tv_sec) * 1000000007ull) ^ u(wall.tv_nsec);
  state ^= ((u(steady.tv_sec) << 32) ^ u(steady.tv_nsec)) * 0xD6E8FEB86659FD93ull;
  state ^=
      (u(getpid()) << 40) ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&on_stack));
  HashKey key;
  for (std::uint64_t& word : key.words) word = SplitMix(state);
  return key;
}

}  // namespace

HashKey DrawHashKey() {
  HashKey key;
  auto* bytes = reinterpret_cast<unsigned char*>(key.words);
  if (FillFromGetrandom(bytes, sizeof key.words) || FillFromUrandom(bytes, sizeof key.words)) {
    return key;
  }
  return KeyFromClock();
}

}  // namespace tolvex
