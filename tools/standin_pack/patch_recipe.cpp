#include "tools/standin_pack/patch_recipe.h"

#include <algorithm>
#include <unordered_map>

namespace {

constexpr size_t MAX_RUN = 0xFFFF;
// A copy costs 7 bytes against a literal's 1 per byte; shorter matches stay literal.
constexpr size_t MIN_COPY = 8;
constexpr size_t ANCHOR = 4;
constexpr size_t MAX_CANDIDATES = 256;

uint32_t anchor_at(const Bytes& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

size_t match_length(const Bytes& input, size_t from, const Bytes& output, size_t at) {
  size_t length = 0;
  while (from + length < input.size() && at + length < output.size() &&
         input[from + length] == output[at + length]) {
    ++length;
  }
  return length;
}

void flush_literal(Bytes& ops, const Bytes& output, size_t start, size_t end) {
  while (start < end) {
    size_t run = std::min(end - start, MAX_RUN);
    ops.push_back(OP_LITERAL);
    put_u16(ops, static_cast<uint32_t>(run));
    ops.insert(ops.end(), output.begin() + static_cast<long>(start),
               output.begin() + static_cast<long>(start + run));
    start += run;
  }
}

uint32_t read_u16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t read_u32(const Bytes& b, size_t at) { return read_u16(b, at) | read_u16(b, at + 2) << 16; }

}  // namespace

Bytes make_recipe(const Bytes& input, const Bytes& output) {
  std::unordered_map<uint32_t, std::vector<size_t>> positions;
  for (size_t i = 0; i + ANCHOR <= input.size(); ++i) {
    std::vector<size_t>& list = positions[anchor_at(input, i)];
    if (list.size() < MAX_CANDIDATES) list.push_back(i);
  }
  Bytes ops;
  size_t literal_start = 0;
  size_t at = 0;
  size_t follow = 0;  // where the previous copy ended: files mostly continue there
  while (at < output.size()) {
    size_t best_length = 0, best_from = 0;
    if (follow < input.size()) {
      best_length = match_length(input, follow, output, at);
      best_from = follow;
    }
    if (best_length < MIN_COPY * 4 && at + ANCHOR <= output.size()) {
      auto found = positions.find(anchor_at(output, at));
      if (found != positions.end()) {
        for (size_t from : found->second) {
          size_t length = match_length(input, from, output, at);
          if (length > best_length) {
            best_length = length;
            best_from = from;
          }
        }
      }
    }
    if (best_length < MIN_COPY) {
      ++at;
      continue;
    }
    flush_literal(ops, output, literal_start, at);
    follow = best_from + best_length;
    while (best_length > 0) {
      size_t run = std::min(best_length, MAX_RUN);
      ops.push_back(OP_COPY);
      put_u32(ops, static_cast<uint32_t>(best_from));
      put_u16(ops, static_cast<uint32_t>(run));
      best_from += run;
      best_length -= run;
      at += run;
    }
    literal_start = at;
  }
  flush_literal(ops, output, literal_start, at);
  ops.push_back(OP_END);
  return ops;
}

std::optional<Bytes> apply_recipe(const Bytes& operations, const Bytes& input, size_t output_size) {
  Bytes out;
  out.reserve(output_size);
  size_t at = 0;
  while (at < operations.size()) {
    uint8_t op = operations[at++];
    if (op == OP_END) return out.size() == output_size ? std::optional<Bytes>(out) : std::nullopt;
    if (op == OP_COPY) {
      if (at + 6 > operations.size()) return std::nullopt;
      size_t from = read_u32(operations, at), length = read_u16(operations, at + 4);
      at += 6;
      if (from + length > input.size() || out.size() + length > output_size) return std::nullopt;
      out.insert(out.end(), input.begin() + static_cast<long>(from),
                 input.begin() + static_cast<long>(from + length));
    } else if (op == OP_LITERAL) {
      if (at + 2 > operations.size()) return std::nullopt;
      size_t length = read_u16(operations, at);
      at += 2;
      if (at + length > operations.size() || out.size() + length > output_size) return std::nullopt;
      out.insert(out.end(), operations.begin() + static_cast<long>(at),
                 operations.begin() + static_cast<long>(at + length));
      at += length;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<Bytes> build_patch_table(const std::vector<PatchEntry>& entries) {
  Bytes table;
  for (const PatchEntry& entry : entries) {
    if (entry.name.size() > 63 || entry.inputs.empty() || entry.inputs.size() > 255 ||
        entry.output.size() > 0xFFFFFFFFu) {
      tool_error("patch entry " + entry.name + " does not fit the table");
      return std::nullopt;
    }
    table.push_back(static_cast<uint8_t>(entry.name.size()));
    put_text(table, entry.name);
    put_u32(table, static_cast<uint32_t>(entry.output.size()));
    uint8_t digest[32];
    sha256_of(entry.output.data(), entry.output.size(), digest);
    table.insert(table.end(), digest, digest + 32);
    table.push_back(static_cast<uint8_t>(entry.inputs.size()));
    for (const Bytes& input : entry.inputs) {
      Bytes ops = make_recipe(input, entry.output);
      // The table is only as good as its recipes: prove each one here.
      std::optional<Bytes> rebuilt = apply_recipe(ops, input, entry.output.size());
      if (!rebuilt || *rebuilt != entry.output) {
        tool_error("the recipe for " + entry.name + " does not rebuild it");
        return std::nullopt;
      }
      put_u32(table, static_cast<uint32_t>(input.size()));
      sha256_of(input.data(), input.size(), digest);
      table.insert(table.end(), digest, digest + 32);
      put_u32(table, static_cast<uint32_t>(ops.size()));
      table.insert(table.end(), ops.begin(), ops.end());
    }
  }
  return table;
}

std::string patch_table_cpp(const Bytes& table) {
  return "// Generated by krv_pack patch-table from the plain and the Turkish game files.\n"
         "// Do not edit: the build derives it again.\n"
         "#include \"frontend/patch_table.h\"\n\n"
         "const uint8_t PATCH_TABLE[] = {" +
         cpp_byte_list(table.data(), table.size()) +
         "\n};\n\n"
         "const uint32_t PATCH_TABLE_SIZE = " +
         std::to_string(table.size()) + ";\n";
}
