// Derivation of the release data from the two release files: the digests and the
// rebuild recipe of release 1.07 (opcode 1 copies from the 1.07 file, opcode 2 inserts
// literal bytes, 0 ends), and the generated C++ source that defines the symbols of
// app/release_data.h. Used by the krv_release_data tool and by the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace standin {

inline constexpr size_t RECIPE_SEED = 8;  // bytes of a match seed; shorter matches become literals

struct RecipeStats {
  size_t copies = 0;
  size_t literal_runs = 0;
  size_t literal_bytes = 0;
};

// A recipe that rebuilds `target` from `source`: copies where `source` holds the same
// bytes (longest match first), literal runs elsewhere.
std::vector<uint8_t> build_recipe(std::span<const uint8_t> target, std::span<const uint8_t> source);

// Runs a recipe against `source`; none when it fails (past the source, past `limit`
// bytes, an unknown opcode, a missing end or a short result when `exact` is set).
std::optional<std::vector<uint8_t>> apply_recipe(std::span<const uint8_t> recipe,
                                                 std::span<const uint8_t> source, size_t limit,
                                                 bool exact = true);

// Counts the operations of a well-formed recipe.
RecipeStats recipe_stats(std::span<const uint8_t> recipe);

// SHA-256 as 64 lower-case hexadecimal characters (OpenSSL libcrypto).
std::string sha256_hex_string(std::span<const uint8_t> bytes);

struct ReleaseData {
  std::string digest_109;
  std::string digest_107;
  std::string image_digest_107;
  std::vector<uint8_t> recipe_107;
  RecipeStats stats;
};

// Derives the release data; throws std::runtime_error when a file has the wrong size
// or the recipe does not rebuild the 1.09 image.
ReleaseData derive_release_data(std::span<const uint8_t> exe_109, std::span<const uint8_t> exe_107);

// The generated C++ source (deterministic: no dates, no paths).
std::string render_release_data(const ReleaseData& data);

}  // namespace standin
