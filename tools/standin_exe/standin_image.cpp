// Builds the stand-in data images from the table and wraps them into two release files
// that look like 32-bit Windows programs: an MZ/PE header, a code section of
// machine-code-like bytes that refer to the data, an import section naming the
// stand-in's own libraries, the data section and a small resource section.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "standin_image.h"

namespace standin {
namespace {

// ---------------------------------------------------------------------------------
// Data images.

void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  // Lowest byte first, whatever the host's byte order. It overwrites in place, so `out` must
  // already reach at least `at + 4`.
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The value is kept apart from its DataEntry so that put_entry can write one entry with either its
// 1.09 value or its 1.07 replacement. Text and words are views, not copies.
struct Value {
  std::string_view text;
  double number = 0;
  std::span<const int32_t> words;
};

Value value_109(const DataEntry& e) { return {e.text, e.number, e.words}; }

// Looks up by the 1.09 offset, also while the 1.07 image is being built. A null result means that
// the entry keeps its 1.09 value.
const Change107* change_of(uint32_t offset) {
  for (const Change107& c : changes_107())
    if (c.offset == offset) return &c;
  return nullptr;
}

// Writes entry e with value v at `at`; addresses are relocated with `base` and `map`.
template <typename Map>
void put_entry(std::vector<uint8_t>& out, size_t at, const DataEntry& e, const Value& v, uint32_t base,
               Map map) {
  // Nothing here checks that the value fits, so table_problems must have accepted the table first.
  // Text gets a closing NUL; Chars does not and relies on the next entry to begin with one. Zero
  // writes nothing because the image starts out zeroed.
  switch (e.kind) {
    case ValueKind::Text:
      std::memcpy(out.data() + at, v.text.data(), v.text.size());
      out[at + v.text.size()] = 0;
      break;
    case ValueKind::Chars:
      std::memcpy(out.data() + at, v.text.data(), v.text.size());
      break;
    case ValueKind::F64: {
      // The low half goes first, which gives the little-endian layout of an IEEE double: 1.0 is
      // 0x3FF0000000000000 and becomes 00 00 00 00 00 00 F0 3F.
      uint64_t bits = std::bit_cast<uint64_t>(v.number);
      put_u32(out, at, static_cast<uint32_t>(bits));
      put_u32(out, at + 4, static_cast<uint32_t>(bits >> 32));
      break;
    }
    case ValueKind::I32:
      // The step through int32_t is needed for negative numbers, since converting a negative
      // double straight to an unsigned type is undefined. -1 is stored as FF FF FF FF.
      put_u32(out, at, static_cast<uint32_t>(static_cast<int32_t>(v.number)));
      break;
    case ValueKind::Words:
      for (size_t i = 0; i < v.words.size(); ++i) put_u32(out, at + 4 * i, static_cast<uint32_t>(v.words[i]));
      break;
    case ValueKind::Addresses:
      // The words are offsets into the data, not finished addresses. `map` first moves an offset
      // to its place in the release being built, then `base` turns it into a virtual address.
      for (size_t i = 0; i < v.words.size(); ++i)
        put_u32(out, at + 4 * i, base + map(static_cast<uint32_t>(v.words[i])));
      break;
    case ValueKind::Zero:
      break;
  }
}

uint32_t same_offset(uint32_t o) { return o; }

// ---------------------------------------------------------------------------------
// Release files.

struct Import {
  std::string_view dll;
  std::vector<std::string_view> functions;
};

// Everything build_exe needs for one release. `file_size` must cover the headers plus the four raw
// sizes, because the sections are copied into a buffer of that size without a check.
struct Release {
  std::string_view name;  // "1.09"
  uint32_t file_size;
  uint32_t text_raw, rdata_raw, data_raw, rsrc_raw;
  uint32_t data_rva;
  uint32_t data_virtual;
  uint32_t timestamp;
  uint16_t image_major, image_minor;
  uint32_t seed;
  std::vector<Import> imports;
  std::vector<uint8_t> data;
  std::vector<uint32_t> data_refs;  // offsets in the release's data section that code refers to
  std::vector<uint32_t> double_refs;
};

constexpr uint32_t IMAGE_BASE = 0x400000;
constexpr uint32_t HEADERS_SIZE = 0x400;
constexpr uint32_t TEXT_RVA = 0x1000;

// Works for any non-zero `a`, not just powers of two: 0x13F00 with 0x1000 gives 0x14000, while
// 0x14000 stays as it is.
uint32_t align_up(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// A small deterministic generator (the same numbers on every run and platform).
struct Lcg {
  uint32_t state;
  uint32_t next() {
    // The low bits of a generator that wraps at 2^32 repeat quickly, so the lowest eight are
    // dropped. Each draw advances the state; adding, removing or reordering a draw therefore
    // changes all the code bytes that follow. `below` needs a non-zero `n`.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

struct Bytes {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
  // Fills exactly `field` bytes, with zeros after a short string and a cut for a long one. Passing
  // the size plus one yields a NUL-terminated string.
  void str(std::string_view s, size_t field) {
    for (size_t i = 0; i < field; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  // Only ever grows the buffer; content already longer than `n` is left alone, not cut.
  void pad_to(size_t n, uint8_t fill = 0) {
    while (b.size() < n) b.push_back(fill);
  }
};

struct ImportSection {
  std::vector<uint8_t> bytes;
  uint32_t directory_rva = 0, directory_size = 0, iat_rva = 0, iat_size = 0;
  std::vector<uint32_t> slots;  // virtual addresses of the import slots
};

// Works out the table sizes first, then builds the names in a separate buffer, because the tables
// in front of them hold their addresses. For 1.09, with 35 functions in 2 libraries, the address
// tables take (35 + 2) * 4 = 148 bytes and the directory 3 * 20 = 60, so the lookup tables start
// at 208 and the names at 356.
ImportSection build_imports(const std::vector<Import>& imports, uint32_t rva) {
  // Layout: IATs, import directory, lookup tables, then names (hint/name records and
  // library names).
  size_t function_count = 0;
  for (const Import& i : imports) function_count += i.functions.size();
  // One extra slot per library holds the zero that ends its table.
  const uint32_t iat_size = static_cast<uint32_t>((function_count + imports.size()) * 4);
  const uint32_t dir_at = iat_size;
  const uint32_t dir_size = static_cast<uint32_t>((imports.size() + 1) * 20);
  const uint32_t ilt_at = dir_at + dir_size;
  uint32_t names_at = ilt_at + iat_size;

  std::vector<uint32_t> name_rva;  // per function, in order
  std::vector<uint32_t> dll_rva;
  Bytes names;
  for (const Import& imp : imports) {
    for (std::string_view f : imp.functions) {
      name_rva.push_back(rva + names_at + static_cast<uint32_t>(names.b.size()));
      // The current function is already in `name_rva`, so the count starts at 1: the first hint is
      // 7 and the tenth 70 % 64 = 6. A hint is only a first guess for the loader, which falls back
      // to the name.
      names.u16(static_cast<uint32_t>(name_rva.size() * 7 % 64));  // hint
      names.str(f, f.size() + 1);
      // Hint/name records must start at even addresses. The names begin at a multiple of 4 within
      // a page-aligned section, so an even buffer size is enough.
      if (names.b.size() % 2) names.u8(0);
    }
  }
  for (const Import& imp : imports) {
    dll_rva.push_back(rva + names_at + static_cast<uint32_t>(names.b.size()));
    names.str(imp.dll, imp.dll.size() + 1);
    if (names.b.size() % 2) names.u8(0);
  }

  ImportSection s;
  Bytes out;
  size_t k = 0;
  std::vector<uint32_t> first_slot;
  for (const Import& imp : imports) {
    // Kept relative to the start of the address tables. The lookup tables have the same shape, so
    // the same offset serves for both in the directory entry.
    first_slot.push_back(static_cast<uint32_t>(out.b.size()));
    for (size_t i = 0; i < imp.functions.size(); ++i) {
      // Recorded only for functions, not for the closing zeros, so every call that build_code
      // emits through a slot refers to a real import.
      s.slots.push_back(IMAGE_BASE + rva + static_cast<uint32_t>(out.b.size()));
      out.u32(name_rva[k++]);
    }
    out.u32(0);
  }
  k = 0;
  for (size_t d = 0; d < imports.size(); ++d) {
    uint32_t ilt = rva + ilt_at + first_slot[d];
    out.u32(ilt);                  // lookup table
    out.u32(0);                    // time stamp
    out.u32(0);                    // forwarder chain
    out.u32(dll_rva[d]);           // name
    out.u32(rva + first_slot[d]);  // address table
  }
  // An all-zero descriptor of 20 bytes ends the directory; it is the extra one counted in
  // `dir_size`.
  out.pad_to(out.b.size() + 20);
  // The lookup tables repeat the name addresses of the address tables from the first function on.
  // The loader overwrites the address tables with function addresses but leaves the lookup tables
  // as they are.
  k = 0;
  for (const Import& imp : imports) {
    for (size_t i = 0; i < imp.functions.size(); ++i) out.u32(name_rva[k++]);
    out.u32(0);
  }
  out.b.insert(out.b.end(), names.b.begin(), names.b.end());
  s.bytes = std::move(out.b);
  s.directory_rva = rva + dir_at;
  s.directory_size = dir_size;
  s.iat_rva = rva;
  s.iat_size = iat_size;
  return s;
}

// Machine-code-like bytes: functions with the usual frame set-up, moves to and from the
// game data, calls between the functions and through the import slots, comparisons and
// short branches, floating-point loads of the doubles, padding between functions.
std::vector<uint8_t> build_code(const Release& r, const std::vector<uint32_t>& import_slots, uint32_t size,
                                uint32_t& entry_point) {
  Lcg rng{r.seed};
  Bytes code;
  std::vector<uint32_t> starts;
  const uint32_t data_va = IMAGE_BASE + r.data_rva;
  // The last 0x100 bytes stay free of code, matching `text_virtual` in build_exe. The margins of
  // 96 and 40 in the loops leave room for the longest instruction group (15 bytes), the 7-byte
  // ending and up to 15 bytes of alignment, so a function never crosses this limit.
  const uint32_t usable = size - 0x100;
  while (code.b.size() + 96 < usable) {
    starts.push_back(static_cast<uint32_t>(code.b.size()));
    code.u8(0x55);  // push ebp
    code.u8(0x8B);  // mov ebp, esp
    code.u8(0xEC);
    // From 4 to 24 bytes in steps of 4, so there is always at least the one local at [ebp - 4]
    // that case 7 stores to.
    uint32_t locals = 4 * (1 + rng.below(6));
    code.u8(0x83);  // sub esp, locals
    code.u8(0xEC);
    code.u8(locals);
    code.u8(0x53);  // push ebx, esi, edi
    code.u8(0x56);
    code.u8(0x57);
    uint32_t count = 6 + rng.below(18);
    for (uint32_t i = 0; i < count && code.b.size() + 40 < usable; ++i) {
      // Drawn before the operation is chosen, even if that operation uses no data. Moving it into
      // the cases would shift the sequence of random numbers and change the output. `data_refs`
      // must not be empty.
      uint32_t data = data_va + r.data_refs[rng.below(static_cast<uint32_t>(r.data_refs.size()))];
      switch (rng.below(12)) {
        case 0:  // mov eax, [data]
          code.u8(0xA1);
          code.u32(data);
          break;
        case 1:  // mov [data], eax
          code.u8(0xA3);
          code.u32(data);
          break;
        case 2:  // push offset data; call [import]; add esp, 4
          code.u8(0x68);
          code.u32(data);
          code.u8(0xFF);
          code.u8(0x15);
          code.u32(import_slots[rng.below(static_cast<uint32_t>(import_slots.size()))]);
          code.u8(0x83);
          code.u8(0xC4);
          code.u8(0x04);
          break;
        case 3:  // call an earlier function
          if (starts.size() > 1) {
            // The size minus one leaves out the function now being written, which is the last in
            // `starts`.
            uint32_t target = starts[rng.below(static_cast<uint32_t>(starts.size() - 1))];
            code.u8(0xE8);
            // The operand counts from the end of the call, which is 4 bytes past the current size
            // because the opcode is already in. With E8 at 0x200 and a target at 0x100 it is 0x100
            // - 0x205, which wraps to 0xFFFFFEFB, or -0x105.
            code.u32(target - static_cast<uint32_t>(code.b.size() + 4));
          } else {
            code.u8(0x33);  // xor eax, eax
            code.u8(0xC0);
          }
          break;
        case 4:  // test eax, eax; jz short
          code.u8(0x85);
          code.u8(0xC0);
          code.u8(0x74);
          code.u8(2 + 2 * rng.below(8));
          break;
        case 5:  // mov eax, [ebp - local]; mov [ebp - local], eax
          code.u8(0x8B);
          code.u8(0x45);
          // A negative 8-bit displacement written as its two's complement: 12 bytes of locals give
          // 0xF4, that is [ebp - 12]. The store below picks one of the slots from 4 up to
          // `locals`, so it stays inside the frame.
          code.u8(256 - locals);
          code.u8(0x89);
          code.u8(0x45);
          code.u8(256 - 4 * (1 + rng.below(locals / 4)));
          break;
        case 6:  // mov dword [data], small constant
          code.u8(0xC7);
          code.u8(0x05);
          code.u32(data);
          code.u32(rng.below(4));
          break;
        case 7: {  // fld qword [double]; fmul qword [double]; fistp dword [ebp - 4]
          uint32_t d1 = data_va + r.double_refs[rng.below(static_cast<uint32_t>(r.double_refs.size()))];
          uint32_t d2 = data_va + r.double_refs[rng.below(static_cast<uint32_t>(r.double_refs.size()))];
          code.u8(0xDD);
          code.u8(0x05);
          code.u32(d1);
          code.u8(0xDC);
          code.u8(0x0D);
          code.u32(d2);
          code.u8(0xDB);
          code.u8(0x5D);
          code.u8(0xFC);
          break;
        }
        case 8:  // cmp eax, imm8; jle short
          code.u8(0x83);
          code.u8(0xF8);
          code.u8(rng.below(32));
          code.u8(0x7E);
          code.u8(2 + 2 * rng.below(8));
          break;
        case 9:  // inc/dec on the registers
          code.u8(0x40 + rng.below(8));
          break;
        case 10:  // mov ecx, [data]; add eax, ecx
          code.u8(0x8B);
          code.u8(0x0D);
          code.u32(data);
          code.u8(0x03);
          code.u8(0xC1);
          break;
        default:  // call [import]
          code.u8(0xFF);
          code.u8(0x15);
          code.u32(import_slots[rng.below(static_cast<uint32_t>(import_slots.size()))]);
          break;
      }
    }
    code.u8(0x5F);  // pop edi, esi, ebx
    code.u8(0x5E);
    code.u8(0x5B);
    code.u8(0x8B);  // mov esp, ebp
    code.u8(0xE5);
    code.u8(0x5D);  // pop ebp
    code.u8(0xC3);  // ret
    while (code.b.size() % 16) code.u8(0xCC);
  }
  // A function from the middle of the section serves as the entry point. This needs at least one
  // function, hence a `size` above 0x160.
  entry_point = TEXT_RVA + starts[starts.size() / 2];
  code.pad_to(size);
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // buffer would be copied.
  return std::move(code.b);
}

std::vector<uint8_t> build_resources(const Release& r, uint32_t rva) {
  Bytes res;
  // Root directory: one named-type-less entry pointing at a data entry.
  res.u32(0);
  res.u32(r.timestamp);
  res.u16(r.image_major);
  res.u16(r.image_minor);
  res.u16(0);         // named entries
  res.u16(1);         // id entries
  res.u32(16);        // RT_VERSION
  // Counted from the start of the section: 16 bytes of directory plus one entry of 8. The data
  // entry itself takes 16 more, which puts the text at 40.
  res.u32(24);        // data entry (leaf) at 24
  res.u32(rva + 40);  // data
  std::u16string info = u"Korvan RE stand-in KORVAN.EXE, release ";
  for (char c : r.name) info.push_back(static_cast<char16_t>(c));
  info += u". Made by the Korvan RE stand-in team; holds no original bytes.";
  // Length in bytes, not characters: two for each UTF-16 unit and two for the closing NUL.
  res.u32(static_cast<uint32_t>(info.size() * 2 + 2));
  res.u32(0);
  res.u32(0);
  for (char16_t c : info) res.u16(c);
  res.u16(0);
  // A 32 x 32 four-bit picture of a paddle and a ball, for the icon.
  while (res.b.size() % 16) res.u8(0);
  // Only 1.07, with 0x2800 bytes of resources, gets the picture; the 0x400 bytes of 1.09 stay
  // below the threshold. The picture takes 32 * 16 = 512 bytes.
  if (r.rsrc_raw > 2048) {
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 16; ++x) {
        int left = 2 * x, right = 2 * x + 1;
        // Returns a colour index: 9 for the paddle, 15 for the ball, 1 for the background. Two
        // pixels share a byte, the left one in the high half. At y = 24 and x = 3 both pixels, 6
        // and 7, lie on the paddle, which gives 0x99.
        auto pixel = [&](int px) {
          if (y >= 24 && y < 28 && px >= 6 && px < 26) return 9;
          int dx = px - 16, dy = y - 12;
          if (dx * dx + dy * dy < 20) return 15;
          return 1;
        };
        res.u8(static_cast<uint32_t>(pixel(left) << 4 | pixel(right)));
      }
  }
  res.pad_to(r.rsrc_raw);
  return std::move(res.b);
}

// Lays out the sections, builds their contents, then writes the headers that describe them. The
// imports come before the code, which needs their slots, and the code before the headers, which
// need its entry point.
std::vector<uint8_t> build_exe(const Release& r) {
  const uint32_t text_virtual = r.text_raw - 0x100;
  // 1.09 gives 0x1000 + 0x12F00, rounded up to 0x14000. The data address, in contrast, is fixed by
  // the release because the stored addresses already depend on it, so the import section must end
  // below it.
  const uint32_t rdata_rva = align_up(TEXT_RVA + text_virtual, 0x1000);
  const uint32_t rsrc_rva = align_up(r.data_rva + r.data_virtual, 0x1000);
  const uint32_t size_of_image = align_up(rsrc_rva + r.rsrc_raw, 0x1000);
  const uint32_t text_file = HEADERS_SIZE;
  const uint32_t rdata_file = text_file + r.text_raw;
  // For 1.09 this is 0x400 + 0x13000 + 0x800 = 0x13C00. derive_release_data cuts the data image
  // out of the file at EXE_109_DATA_OFFSET, so a change to the sizes before it must keep the two
  // equal.
  const uint32_t data_file = rdata_file + r.rdata_raw;
  const uint32_t rsrc_file = data_file + r.data_raw;

  ImportSection imports = build_imports(r.imports, rdata_rva);
  uint32_t entry = 0;
  std::vector<uint8_t> code = build_code(r, imports.slots, r.text_raw, entry);
  std::vector<uint8_t> rsrc = build_resources(r, rsrc_rva);

  Bytes h;
  // DOS header.
  h.u16(0x5A4D);  // "MZ"
  h.u16(0x90);
  h.u16(3);
  h.u16(0);
  h.u16(4);
  h.u16(0);
  h.u16(0xFFFF);
  h.u16(0);
  h.u16(0xB8);
  h.u16(0);
  h.u16(0);
  h.u16(0);
  h.u16(0x40);
  h.u16(0);
  h.pad_to(0x3C);
  h.u32(0x80);  // e_lfanew
  // DOS stub: print the message and end.
  const uint8_t stub[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
  for (uint8_t b : stub) h.u8(b);
  // The stub is 14 bytes long and loads DX with 0x0E, so the message has to follow it directly.
  // The dollar sign ends the text for the DOS print call; a message longer than 48 characters
  // would lose it.
  h.str("Korvan RE stand-in: run it with Korvan RE.\r\r\n$", 48);
  h.pad_to(0x80);
  // PE signature and file header.
  h.u32(0x00004550);
  h.u16(0x014C);  // i386
  h.u16(4);       // sections
  h.u32(r.timestamp);
  h.u32(0);
  h.u32(0);
  // Size of the optional header: 96 bytes of fixed fields plus 16 directories of 8 bytes, 224 in
  // all. It tells the loader where the section table begins.
  h.u16(0xE0);
  // The lowest bit says that there are no relocations. The code and data hold absolute addresses,
  // so the program has to be loaded at IMAGE_BASE.
  h.u16(0x010F);
  // Optional header.
  h.u16(0x010B);
  h.u8(3);
  h.u8(10);
  h.u32(r.text_raw);
  h.u32(r.rdata_raw + r.data_raw + r.rsrc_raw);
  h.u32(0);
  h.u32(entry);
  h.u32(TEXT_RVA);
  h.u32(rdata_rva);
  h.u32(IMAGE_BASE);
  h.u32(0x1000);  // section alignment
  h.u32(0x200);   // file alignment
  h.u16(4);
  h.u16(0);
  h.u16(r.image_major);
  h.u16(r.image_minor);
  h.u16(4);
  h.u16(0);
  h.u32(0);
  h.u32(size_of_image);
  h.u32(HEADERS_SIZE);
  h.u32(0);  // checksum
  h.u16(2);  // Windows GUI
  h.u16(0);
  h.u32(0x100000);
  h.u32(0x1000);
  h.u32(0x100000);
  h.u32(0x1000);
  h.u32(0);
  h.u32(16);
  // The position in this table gives the meaning: 1 is the import directory, 2 the resources and
  // 12 the import address tables. Unused places must still be written as zeros to keep the others
  // in position.
  for (int d = 0; d < 16; ++d) {
    if (d == 1) {
      h.u32(imports.directory_rva);
      h.u32(imports.directory_size);
    } else if (d == 2) {
      h.u32(rsrc_rva);
      h.u32(static_cast<uint32_t>(rsrc.size()));
    } else if (d == 12) {
      h.u32(imports.iat_rva);
      h.u32(imports.iat_size);
    } else {
      h.u32(0);
      h.u32(0);
    }
  }
  // Section table.
  auto section = [&](std::string_view name, uint32_t vsize, uint32_t rva, uint32_t raw, uint32_t file,
                     uint32_t flags) {
    h.str(name, 8);
    h.u32(vsize);
    h.u32(rva);
    h.u32(raw);
    h.u32(file);
    h.u32(0);
    h.u32(0);
    h.u16(0);
    h.u16(0);
    h.u32(flags);
  };
  // The flags make the code readable and executable, the imports and resources read-only, and the
  // data readable and writable.
  section(".text", text_virtual, TEXT_RVA, r.text_raw, text_file, 0x60000020);
  section(".rdata", static_cast<uint32_t>(imports.bytes.size()), rdata_rva, r.rdata_raw, rdata_file,
          0x40000040);
  section(".data", r.data_virtual, r.data_rva, r.data_raw, data_file, 0xC0000040);
  section(".rsrc", static_cast<uint32_t>(rsrc.size()), rsrc_rva, r.rsrc_raw, rsrc_file, 0x40000040);
  // The headers end at 0x218, after four section records of 40 bytes, so the padding brings them
  // up to the file offset of the code.
  h.pad_to(HEADERS_SIZE);

  std::vector<uint8_t> file(r.file_size, 0);
  std::copy(h.b.begin(), h.b.end(), file.begin());
  std::copy(code.begin(), code.end(), file.begin() + text_file);
  // The imports are not padded, so they must fit in `rdata_raw`; the data copied next would
  // overwrite any surplus.
  std::copy(imports.bytes.begin(), imports.bytes.end(), file.begin() + rdata_file);
  std::copy(r.data.begin(), r.data.end(), file.begin() + data_file);
  std::copy(rsrc.begin(), rsrc.end(), file.begin() + rsrc_file);
  return file;
}

const std::vector<Import>& imports_109() {
  static const std::vector<Import> list = {
      {"KRVHOST.DLL", {"HostCreateWindow",  "HostDestroyWindow",  "HostPollMessage",  "HostDispatchMessage",
                       "HostCreateSurface", "HostReleaseSurface", "HostFlipSurfaces", "HostLockSurface",
                       "HostUnlockSurface", "HostSetPalette",     "HostReadClock",    "HostReadCounter",
                       "HostSleep",         "HostOpenFile",       "HostReadFile",     "HostWriteFile",
                       "HostCloseFile",     "HostAllocate",       "HostRelease",      "HostShowCursor",
                       "HostSetCursorPos",  "HostExitProcess"}},
      {"KRVAUDIO.DLL",
       {"AudioOpenDevice", "AudioCloseDevice", "AudioCreateBuffer", "AudioReleaseBuffer", "AudioPlayBuffer",
        "AudioStopBuffer", "AudioSetVolume", "AudioSetPan", "AudioSetFrequency", "MidiOpenOutput",
        "MidiShortMessage", "MidiResetOutput", "MidiCloseOutput"}},
  };
  return list;
}

// Leaves out five functions of the 1.09 list: HostReadCounter, HostShowCursor, HostSetCursorPos,
// AudioSetFrequency and MidiResetOutput. The order matters in both lists, since it sets the slot
// addresses that the generated calls use.
const std::vector<Import>& imports_107() {
  static const std::vector<Import> list = {
      {"KRVHOST.DLL",
       {"HostCreateWindow", "HostDestroyWindow", "HostPollMessage", "HostDispatchMessage",
        "HostCreateSurface", "HostReleaseSurface", "HostFlipSurfaces", "HostLockSurface", "HostUnlockSurface",
        "HostSetPalette", "HostReadClock", "HostSleep", "HostOpenFile", "HostReadFile", "HostWriteFile",
        "HostCloseFile", "HostAllocate", "HostRelease", "HostExitProcess"}},
      {"KRVAUDIO.DLL",
       {"AudioOpenDevice", "AudioCloseDevice", "AudioCreateBuffer", "AudioReleaseBuffer", "AudioPlayBuffer",
        "AudioStopBuffer", "AudioSetVolume", "AudioSetPan", "MidiOpenOutput", "MidiShortMessage",
        "MidiCloseOutput"}},
  };
  return list;
}

// Offsets the code refers to: every entry of the table (doubles separately).
void collect_refs(Release& r, bool for_107) {
  // build_code picks from these lists by index, so adding, removing or moving a table entry can
  // alter the whole code section and not just the references to that entry.
  for (const DataEntry& e : data_table()) {
    if (e.kind == ValueKind::Zero) continue;
    if (for_107) {
      const Change107* c = change_of(e.offset);
      if (c && c->absent) continue;
    }
    uint32_t at = for_107 ? offset_in_107(e.offset) : e.offset;
    if (e.kind == ValueKind::F64)
      r.double_refs.push_back(at);
    else
      r.data_refs.push_back(at);
  }
}

}  // namespace

// Blocks are half-open and the first match wins; an offset outside them comes back unchanged. With
// a block from 100 to 200 and a shift of -16, 150 becomes 134, while 200 is no longer part of the
// block.
uint32_t offset_in_107(uint32_t offset_109) {
  for (const BlockMove& m : block_moves_107())
    if (offset_109 >= m.first && offset_109 < m.end) return static_cast<uint32_t>(offset_109 + m.shift);
  return offset_109;
}

std::vector<uint8_t> build_image_109() {
  std::vector<uint8_t> image(DATA_SIZE, 0);
  for (const DataEntry& e : data_table())
    put_entry(image, e.offset, e, value_109(e), ADDRESS_BASE, same_offset);
  return image;
}

std::vector<uint8_t> build_image_107() {
  std::vector<uint8_t> image(DATA_107_SIZE, 0);
  for (const DataEntry& e : data_table()) {
    Value v = value_109(e);
    if (const Change107* c = change_of(e.offset)) {
      if (c->absent) continue;
      // Replaces the whole value but not the kind, so put_entry reads only the member of the
      // change that fits the entry's kind.
      v = {c->text, c->number, c->words};
    }
    put_entry(image, offset_in_107(e.offset), e, v, ADDRESS_BASE_107, offset_in_107);
  }
  // The extras exist only in 1.07 and already carry 1.07 offsets, both for their own place and for
  // the addresses they hold. They are therefore not mapped.
  for (const DataEntry& e : extras_107())
    put_entry(image, e.offset, e, value_109(e), ADDRESS_BASE_107, same_offset);
  return image;
}

std::vector<uint8_t> build_exe_109() {
  Release r{.name = "1.09",
            .file_size = EXE_109_SIZE,
            .text_raw = 0x13000,
            .rdata_raw = 0x800,
            .data_raw = DATA_SIZE,
            .rsrc_raw = 0x400,
            .data_rva = ADDRESS_BASE - IMAGE_BASE,
            .data_virtual = 139920,
            .timestamp = 0x31A2C400,
            .image_major = 1,
            .image_minor = 9,
            .seed = 0x4B525631,
            .imports = imports_109(),
            .data = build_image_109(),
            .data_refs = {},
            .double_refs = {}};
  // Must run before build_exe: build_code takes a remainder by the size of each list, which would
  // divide by zero on an empty one.
  collect_refs(r, false);
  return build_exe(r);
}

// Same steps as for 1.09, with its own sizes, seed and imports. The data address comes from
// ADDRESS_BASE_107, the base that build_image_107 used for the stored addresses, so both agree.
std::vector<uint8_t> build_exe_107() {
  Release r{.name = "1.07",
            .file_size = EXE_107_SIZE,
            .text_raw = 0x1E000,
            .rdata_raw = 0x800,
            .data_raw = DATA_107_SIZE,
            .rsrc_raw = 0x2800,
            .data_rva = ADDRESS_BASE_107 - IMAGE_BASE,
            .data_virtual = 139264,
            .timestamp = 0x30F1D200,
            .image_major = 1,
            .image_minor = 7,
            .seed = 0x4B525637,
            .imports = imports_107(),
            .data = build_image_107(),
            .data_refs = {},
            .double_refs = {}};
  collect_refs(r, true);
  return build_exe(r);
}

// ---------------------------------------------------------------------------------
// Table checks.

std::vector<std::string> table_problems() {
  // Collects every problem instead of stopping at the first, so one run shows all that needs
  // correcting. An empty result means that the images can be built.
  std::vector<std::string> problems;
  auto where = [](const DataEntry& e) { return "entry at " + std::to_string(e.offset) + ": "; };
  std::span<const DataEntry> table = data_table();

  // 1.09 layout.
  for (size_t i = 0; i < table.size(); ++i) {
    const DataEntry& e = table[i];
    uint32_t end = e.offset + entry_size(e);
    if (end > DATA_SIZE) problems.push_back(where(e) + "runs past the data image");
    // Comparing with the next entry alone is enough only because the table has to be sorted, which
    // the following test enforces.
    if (i + 1 < table.size() && end > table[i + 1].offset)
      problems.push_back(where(e) + "overlaps the entry at " + std::to_string(table[i + 1].offset));
    if (i + 1 < table.size() && table[i + 1].offset <= e.offset)
      problems.push_back(where(e) + "table not sorted");
    // A negative length means that no drawn length applies. The closing NUL is not counted.
    if (e.length >= 0 && e.text.size() != static_cast<size_t>(e.length))
      problems.push_back(where(e) + "text length differs from the drawn length");
    if (e.kind == ValueKind::F64 && e.offset % 8) problems.push_back(where(e) + "double not 8-aligned");
    if ((e.kind == ValueKind::I32 || e.kind == ValueKind::Words || e.kind == ValueKind::Addresses) &&
        e.offset % 4)
      problems.push_back(where(e) + "word not 4-aligned");
    if (e.kind == ValueKind::Text || e.kind == ValueKind::Chars) {
      size_t nul = e.text.find('\0');
      // A NUL is accepted only as the first character of an entry that directly follows a Chars
      // entry, where it ends those characters. After Chars "AB" at 100, the entry at 102 may begin
      // with NUL.
      bool after_chars = i > 0 && table[i - 1].kind == ValueKind::Chars &&
                         table[i - 1].offset + entry_size(table[i - 1]) == e.offset;
      if (nul != std::string_view::npos &&
          !(nul == 0 && after_chars && e.text.find('\0', 1) == std::string_view::npos))
        problems.push_back(where(e) + "NUL inside the text");
    }
    if (e.kind == ValueKind::Chars) {
      // The reverse of the test above: the entry after a Chars must touch it and begin with NUL. A
      // Chars at the very end of the table is reported too.
      bool ended = i + 1 < table.size() && table[i + 1].offset == end &&
                   (table[i + 1].kind == ValueKind::Text || table[i + 1].kind == ValueKind::Chars) &&
                   !table[i + 1].text.empty() && table[i + 1].text[0] == '\0';
      if (!ended) problems.push_back(where(e) + "characters without NUL not ended by the next entry");
    }
    // offset_in_107 shifts an entry by the block its first byte lies in, so the whole entry must
    // fit in one block. An entry outside all blocks is reported as well.
    bool in_block = false;
    for (const BlockMove& m : block_moves_107())
      if (e.offset >= m.first && end <= m.end) in_block = true;
    if (!in_block) problems.push_back(where(e) + "straddles a 1.07 block boundary");
  }

  // 1.07 changes refer to entries, and keep kinds and drawn lengths.
  for (const Change107& c : changes_107()) {
    const DataEntry* e = nullptr;
    for (const DataEntry& t : table)
      if (t.offset == c.offset) e = &t;
    if (!e) {
      problems.push_back("1.07 change at " + std::to_string(c.offset) + " names no entry");
      continue;
    }
    if (c.absent) continue;
    if ((e->kind == ValueKind::Text || e->kind == ValueKind::Chars) && e->length >= 0 &&
        c.text.size() != static_cast<size_t>(e->length))
      problems.push_back(where(*e) + "1.07 text length differs from the drawn length");
    // The layout check below keeps the 1.09 size for words, so a change must not alter their
    // count.
    if ((e->kind == ValueKind::Words) && c.words.size() != e->words.size())
      problems.push_back(where(*e) + "1.07 words differ in count");
  }

  // 1.07 layout: no overlaps, inside its section.
  struct Span {
    uint32_t first, end;
  };
  std::vector<Span> spans;
  for (const DataEntry& e : table) {
    uint32_t size = entry_size(e);
    if (const Change107* c = change_of(e.offset)) {
      if (c->absent) continue;
      // Text may change its length in 1.07, so its size is taken from the replacement, with one
      // byte more for the NUL.
      if (e.kind == ValueKind::Text) size = static_cast<uint32_t>(c->text.size()) + 1;
      if (e.kind == ValueKind::Chars) size = static_cast<uint32_t>(c->text.size());
    }
    uint32_t at = offset_in_107(e.offset);
    spans.push_back({at, at + size});
  }
  for (const DataEntry& e : extras_107()) spans.push_back({e.offset, e.offset + entry_size(e)});
  // The block moves can change the order of the entries and the extras were appended last, so the
  // list must be sorted before neighbours can be compared.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  for (size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].end > DATA_107_SIZE) problems.push_back("1.07 layout runs past its data section");
    if (i + 1 < spans.size() && spans[i].end > spans[i + 1].first)
      problems.push_back("1.07 layout: overlap at " + std::to_string(spans[i + 1].first));
  }
  return problems;
}

}  // namespace standin
