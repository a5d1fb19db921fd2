// The 1.07 rebuild: any recipe over the stand-in 1.07 file stays inside the
// 22,528-byte image, agrees with a plain model of its operations, and succeeds only
// when it rebuilds the very image the real recipe makes.
#include <cstring>
#include <optional>

#include "app/executable.h"
#include "app/game_memory.h"
#include "app/release_data.h"
#include "fuzz/support.h"

namespace {

using fuzz::Bytes;

uint32_t le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint32_t{p[i]} << (8 * i);
  return v;
}

// The image the operations build, or nothing when they are malformed or do not
// fill it exactly.
std::optional<Bytes> model(const uint8_t* recipe, size_t n, const Bytes& file) {
  Bytes image;
  for (size_t at = 0;;) {
    if (at >= n) return std::nullopt;
    const uint8_t op = recipe[at++];
    if (op == 0) break;
    if (op == 1) {
      if (n - at < 6) return std::nullopt;
      const uint64_t from = le(recipe + at, 4), count = le(recipe + at + 4, 2);
      at += 6;
      if (from + count > file.size() || image.size() + count > GAME_DATA_SIZE) return std::nullopt;
      image.insert(image.end(), file.begin() + static_cast<long>(from),
                   file.begin() + static_cast<long>(from + count));
    } else if (op == 2) {
      if (n - at < 2) return std::nullopt;
      const uint64_t count = le(recipe + at, 2);
      at += 2;
      if (image.size() + count > GAME_DATA_SIZE || n - at < count) return std::nullopt;
      image.insert(image.end(), recipe + at, recipe + at + count);
      at += count;
    } else {
      return std::nullopt;
    }
  }
  if (image.size() != GAME_DATA_SIZE) return std::nullopt;
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Bytes file = fuzz::read_file(fuzz::standin("releases/1.07/KORVAN.EXE"));
  static const ReleaseRecipe& release = RELEASE_RECIPES[0];
  static const Bytes genuine = [] {
    Bytes image(GAME_DATA_SIZE);
    FUZZ_CHECK(run_recipe(release.recipe, release.recipe_size, file.data(), file.size(), release.image_digest,
                          image.data()));
    return image;
  }();

  // Exactly the image's size, so a write past it is caught.
  Bytes image(GAME_DATA_SIZE);
  const bool rebuilt = run_recipe(data, size, file.data(), file.size(), release.image_digest, image.data());
  const std::optional<Bytes> expected = model(data, size, file);
  if (rebuilt) {
    FUZZ_CHECK(expected.has_value() && *expected == genuine && image == genuine);
  } else {
    FUZZ_CHECK(!expected.has_value() || *expected != genuine);
  }
  return 0;
}
