#include "release_recipe.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "standin_image.h"

namespace standin {
namespace {

constexpr size_t MAX_RUN = 0xFFFF;
constexpr size_t MAX_CANDIDATES = 256;

uint64_t seed_at(std::span<const uint8_t> bytes, size_t at) {
  uint64_t v = 0;
  std::memcpy(&v, bytes.data() + at, RECIPE_SEED);
  return v;
}

void put_u16(std::vector<uint8_t>& out, size_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, size_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void emit_literal(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    size_t n = std::min(bytes.size(), MAX_RUN);
    out.push_back(2);
    put_u16(out, n);
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
  }
}

}  // namespace

std::vector<uint8_t> build_recipe(std::span<const uint8_t> target, std::span<const uint8_t> source) {
  // Index every seed of the source once per run of equal seeds (a long run of zeros is
  // found from its start), in ascending order.
  std::unordered_map<uint64_t, std::vector<uint32_t>> index;
  if (source.size() >= RECIPE_SEED) {
    for (size_t p = 0; p + RECIPE_SEED <= source.size(); ++p) {
      uint64_t s = seed_at(source, p);
      if (p > 0 && seed_at(source, p - 1) == s) continue;
      std::vector<uint32_t>& list = index[s];
      if (list.size() < MAX_CANDIDATES) list.push_back(static_cast<uint32_t>(p));
    }
  }

  std::vector<uint8_t> recipe;
  size_t literal_start = 0;
  size_t i = 0;
  while (i < target.size()) {
    size_t best_len = 0, best_at = 0;
    if (i + RECIPE_SEED <= target.size()) {
      auto it = index.find(seed_at(target, i));
      if (it != index.end()) {
        for (uint32_t p : it->second) {
          size_t limit = std::min({target.size() - i, source.size() - p, MAX_RUN});
          size_t n = 0;
          while (n < limit && target[i + n] == source[p + n]) ++n;
          if (n > best_len) {
            best_len = n;
            best_at = p;
          }
        }
      }
    }
    if (best_len >= RECIPE_SEED) {
      emit_literal(recipe, target.subspan(literal_start, i - literal_start));
      recipe.push_back(1);
      put_u32(recipe, best_at);
      put_u16(recipe, best_len);
      i += best_len;
      literal_start = i;
    } else {
      ++i;
    }
  }
  emit_literal(recipe, target.subspan(literal_start, i - literal_start));
  recipe.push_back(0);
  return recipe;
}

std::optional<std::vector<uint8_t>> apply_recipe(std::span<const uint8_t> recipe,
                                                 std::span<const uint8_t> source, size_t limit, bool exact) {
  std::vector<uint8_t> out;
  size_t r = 0;
  auto need = [&](size_t n) { return r + n <= recipe.size(); };
  while (true) {
    if (!need(1)) return std::nullopt;
    uint8_t op = recipe[r++];
    if (op == 0) break;
    if (op == 1) {
      if (!need(6)) return std::nullopt;
      size_t s =
          recipe[r] | recipe[r + 1] << 8 | recipe[r + 2] << 16 | static_cast<size_t>(recipe[r + 3]) << 24;
      size_t k = recipe[r + 4] | recipe[r + 5] << 8;
      r += 6;
      if (s + k > source.size() || out.size() + k > limit) return std::nullopt;
      out.insert(out.end(), source.begin() + static_cast<std::ptrdiff_t>(s),
                 source.begin() + static_cast<std::ptrdiff_t>(s + k));
    } else if (op == 2) {
      if (!need(2)) return std::nullopt;
      size_t k = recipe[r] | recipe[r + 1] << 8;
      r += 2;
      if (!need(k) || out.size() + k > limit) return std::nullopt;
      out.insert(out.end(), recipe.begin() + static_cast<std::ptrdiff_t>(r),
                 recipe.begin() + static_cast<std::ptrdiff_t>(r + k));
      r += k;
    } else {
      return std::nullopt;
    }
  }
  if (exact && out.size() != limit) return std::nullopt;
  return out;
}

RecipeStats recipe_stats(std::span<const uint8_t> recipe) {
  RecipeStats st;
  size_t r = 0;
  while (r < recipe.size() && recipe[r] != 0) {
    if (recipe[r] == 1) {
      ++st.copies;
      r += 7;
    } else if (recipe[r] == 2 && r + 2 < recipe.size()) {
      size_t k = recipe[r + 1] | recipe[r + 2] << 8;
      ++st.literal_runs;
      st.literal_bytes += k;
      r += 3 + k;
    } else {
      break;
    }
  }
  return st;
}

std::string sha256_hex_string(std::span<const uint8_t> bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &md_len, EVP_sha256(), nullptr) != 1 || md_len != 32)
    throw std::runtime_error("SHA-256 failed");
  static const char HEX[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < md_len; ++i) {
    out.push_back(HEX[md[i] >> 4]);
    out.push_back(HEX[md[i] & 15]);
  }
  return out;
}

ReleaseData derive_release_data(std::span<const uint8_t> exe_109, std::span<const uint8_t> exe_107) {
  if (exe_109.size() != EXE_109_SIZE)
    throw std::runtime_error("the 1.09 file has " + std::to_string(exe_109.size()) + " bytes, not " +
                             std::to_string(EXE_109_SIZE));
  if (exe_107.size() != EXE_107_SIZE)
    throw std::runtime_error("the 1.07 file has " + std::to_string(exe_107.size()) + " bytes, not " +
                             std::to_string(EXE_107_SIZE));
  std::span<const uint8_t> image = exe_109.subspan(EXE_109_DATA_OFFSET, DATA_SIZE);

  ReleaseData d;
  d.digest_109 = sha256_hex_string(exe_109);
  d.digest_107 = sha256_hex_string(exe_107);
  d.recipe_107 = build_recipe(image, exe_107);
  std::optional<std::vector<uint8_t>> rebuilt = apply_recipe(d.recipe_107, exe_107, DATA_SIZE);
  if (!rebuilt || !std::equal(rebuilt->begin(), rebuilt->end(), image.begin(), image.end()))
    throw std::runtime_error("the 1.07 recipe does not rebuild the 1.09 data image");
  d.image_digest_107 = sha256_hex_string(*rebuilt);
  if (d.image_digest_107 != sha256_hex_string(image))
    throw std::runtime_error("the rebuilt image's digest differs from the 1.09 image's");
  d.stats = recipe_stats(d.recipe_107);
  return d;
}

std::string render_release_data(const ReleaseData& data) {
  std::string s;
  s += "// Generated by krv_release_data from the 1.09 and 1.07 KORVAN.EXE. Do not edit.\n";
  s += "// 1.07 recipe: " + std::to_string(data.recipe_107.size()) + " bytes, " +
       std::to_string(data.stats.copies) + " copies, " + std::to_string(data.stats.literal_runs) +
       " literal runs carrying " + std::to_string(data.stats.literal_bytes) + " bytes.\n";
  s += "#include \"app/release_data.h\"\n\nnamespace {\n\nconst uint8_t RECIPE_107[";
  s += std::to_string(data.recipe_107.size()) + "] = {\n";
  static const char HEX[] = "0123456789abcdef";
  for (size_t i = 0; i < data.recipe_107.size(); ++i) {
    if (i % 16 == 0) s += "   ";
    uint8_t b = data.recipe_107[i];
    s += " 0x";
    s.push_back(HEX[b >> 4]);
    s.push_back(HEX[b & 15]);
    s += ",";
    if (i % 16 == 15 || i + 1 == data.recipe_107.size()) s += "\n";
  }
  s += "};\n\n}  // namespace\n\n";
  s += "const char* const RELEASE_109_DIGEST = \"" + data.digest_109 + "\";\n\n";
  s += "const ReleaseRecipe RELEASE_RECIPES[] = {\n";
  s += "    {\"1.07\", " + std::to_string(EXE_107_SIZE) + ", \"" + data.digest_107 + "\",\n";
  s += "     \"" + data.image_digest_107 + "\", RECIPE_107, " + std::to_string(data.recipe_107.size()) +
       "},\n";
  s += "};\n\nconst int RELEASE_RECIPE_COUNT = 1;\n";
  return s;
}

}  // namespace standin
