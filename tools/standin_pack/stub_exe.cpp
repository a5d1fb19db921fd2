/*
 * Assembles two small PE32 images in memory, byte by byte. The two public builders gather code,
 * text and icon bytes into sections, and build_image lays those out as DOS part, headers, section
 * table and padded section data. The code section must come first in the list, because the entry
 * point and code base are fixed at the first section's address. Nothing depends on time or
 * environment, so the same fill size gives the same bytes.
 */
#include "tools/standin_pack/stub_exe.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t SECTION_ALIGNMENT = 0x1000;
constexpr uint32_t IMAGE_BASE = 0x400000;
constexpr uint32_t PE_HEADER_OFFSET = 0x80;

constexpr uint32_t SECTION_CODE = 0x60000020;      // code, execute, read
constexpr uint32_t SECTION_DATA = 0xC0000040;      // initialised data, read, write
constexpr uint32_t SECTION_RESOURCE = 0x40000040;  // initialised data, read

struct Section {
  const char* name;
  Bytes data;
  uint32_t characteristics;
};

// Rounds up to the next multiple: 0x201 with alignment 0x200 gives 0x400, while 0 and exact
// multiples stay as they are. The alignment must not be zero.
uint32_t align_up(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Fills with zeros up to an absolute length, not by an amount; a size below the current length
// would cut bytes off.
void pad_to(Bytes& out, size_t size) { out.resize(size, 0); }

// The real-mode part: header and the usual "needs Windows" program.
void put_dos_part(Bytes& out) {
  put_text(out, "MZ");
  put_u16(out, PE_HEADER_OFFSET);  // bytes on the last page
  put_u16(out, 1);                 // pages
  put_u16(out, 0);                 // relocations
  // Four paragraphs of 16 bytes make a 64-byte header, so the program below starts at file offset
  // 0x40.
  put_u16(out, 4);                 // header paragraphs
  put_u16(out, 0);                 // minimum extra paragraphs
  put_u16(out, 0xFFFF);            // maximum extra paragraphs
  put_u16(out, 0);                 // ss
  put_u16(out, 0xB8);              // sp
  put_u16(out, 0);                 // checksum
  put_u16(out, 0);                 // ip
  put_u16(out, 0);                 // cs
  put_u16(out, 0x40);              // relocation table
  put_u16(out, 0);                 // overlay
  pad_to(out, 0x3C);
  put_u32(out, PE_HEADER_OFFSET);
  // push cs; pop ds; mov dx, message; mov ah, 9; int 21h; mov ax, 4C01h; int 21h
  const uint8_t program[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                             0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
  // The 14 bytes of code put the message at offset 0x0E, the value loaded into dx; changing the
  // code length means changing that operand too. DOS prints up to the closing dollar sign.
  out.insert(out.end(), std::begin(program), std::end(program));
  put_text(out, "This program must be run under Windows.\r\n$");
  pad_to(out, PE_HEADER_OFFSET);
}

Bytes build_image(const std::vector<Section>& sections) {
  Bytes out;
  put_dos_part(out);

  // Signature 4, file header 20, optional header 224, and 40 per section. Three sections give 496
  // bytes, rounded to 0x200; a fourth would make it 536 and push the first section data to 0x400.
  uint32_t headers_size = align_up(
      PE_HEADER_OFFSET + 4 + 20 + 224 + 40 * static_cast<uint32_t>(sections.size()), STUB_FILE_ALIGNMENT);
  uint32_t code_size = 0, data_size = 0;
  uint32_t image_size = SECTION_ALIGNMENT;
  for (const Section& s : sections) {
    // Three bytes of code count as 0x200 in the file but 0x1000 in memory.
    uint32_t raw = align_up(static_cast<uint32_t>(s.data.size()), STUB_FILE_ALIGNMENT);
    (s.characteristics == SECTION_CODE ? code_size : data_size) += raw;
    image_size += align_up(static_cast<uint32_t>(s.data.size()), SECTION_ALIGNMENT);
  }

  // The explicit length keeps the two zero bytes, which would otherwise end the string early.
  put_text(out, std::string("PE\0\0", 4));
  put_u16(out, 0x014C);  // i386
  put_u16(out, static_cast<uint32_t>(sections.size()));
  put_u32(out, 0);  // no time stamp: the bytes stay the same on every build
  put_u32(out, 0);
  put_u32(out, 0);
  // 96 bytes of fixed fields plus 16 directories of 8 bytes; the loop below must write as many
  // directories as this size and the count promise.
  put_u16(out, 224);     // optional header size
  put_u16(out, 0x010F);  // executable, 32-bit, stripped

  put_u16(out, 0x010B);  // PE32
  out.push_back(6);
  out.push_back(0);
  put_u32(out, code_size);
  put_u32(out, data_size);
  put_u32(out, 0);
  put_u32(out, SECTION_ALIGNMENT);      // entry point: start of the code section
  put_u32(out, SECTION_ALIGNMENT);      // code base
  put_u32(out, 2 * SECTION_ALIGNMENT);  // data base
  put_u32(out, IMAGE_BASE);
  put_u32(out, SECTION_ALIGNMENT);
  put_u32(out, STUB_FILE_ALIGNMENT);
  put_u16(out, 4);  // operating system 4.0
  put_u16(out, 0);
  put_u16(out, 1);  // image version 1.9
  put_u16(out, 9);
  put_u16(out, 4);  // subsystem 4.0
  put_u16(out, 0);
  put_u32(out, 0);
  put_u32(out, image_size);
  put_u32(out, headers_size);
  put_u32(out, 0);  // checksum
  put_u16(out, 2);  // windowed program
  put_u16(out, 0);
  put_u32(out, 0x100000);  // stack reserve, commit, heap reserve, commit
  put_u32(out, 0x1000);
  put_u32(out, 0x100000);
  put_u32(out, 0x1000);
  put_u32(out, 0);
  put_u32(out, 16);
  for (int i = 0; i < 16; ++i) {
    put_u32(out, 0);
    put_u32(out, 0);
  }

  // These two run in step with the data written later: .text gets address 0x1000 and file offset
  // 0x200, .data then 0x2000 and 0x400.
  uint32_t virtual_address = SECTION_ALIGNMENT;
  uint32_t raw_pointer = headers_size;
  for (const Section& s : sections) {
    std::string name(s.name);
    name.resize(8, '\0');
    put_text(out, name);
    uint32_t raw = align_up(static_cast<uint32_t>(s.data.size()), STUB_FILE_ALIGNMENT);
    // The size in memory is the unpadded one; the size in the file, two fields on, is padded.
    put_u32(out, static_cast<uint32_t>(s.data.size()));
    put_u32(out, virtual_address);
    put_u32(out, raw);
    put_u32(out, raw_pointer);
    put_u32(out, 0);
    put_u32(out, 0);
    put_u32(out, 0);
    put_u32(out, s.characteristics);
    virtual_address += align_up(static_cast<uint32_t>(s.data.size()), SECTION_ALIGNMENT);
    raw_pointer += raw;
  }
  pad_to(out, headers_size);
  for (const Section& s : sections) {
    out.insert(out.end(), s.data.begin(), s.data.end());
    // Padding after each section keeps the real offsets equal to the raw_pointer values already in
    // the table.
    pad_to(out, align_up(static_cast<uint32_t>(out.size()), STUB_FILE_ALIGNMENT));
  }
  return out;
}

// xor eax, eax; ret: the program does nothing when run.
Bytes entry_code() { return Bytes{0x33, 0xC0, 0xC3}; }

// Lays the texts end to end, each closed by a zero byte; an empty text would be a single zero.
Bytes string_block(const std::vector<std::string>& texts) {
  Bytes out;
  for (const std::string& text : texts) {
    put_text(out, text);
    out.push_back(0);
  }
  return out;
}

// A 32 x 32, 16-colour icon image: three rows of bricks over a paddle.
Bytes brick_icon() {
  Bytes out;
  put_u32(out, 40);
  put_u32(out, 32);
  put_u32(out, 64);  // colour and mask halves together
  put_u16(out, 1);
  put_u16(out, 4);
  put_u32(out, 0);
  put_u32(out, 32 * 32 / 2 + 32 * 4);
  for (int i = 0; i < 4; ++i) put_u32(out, 0);
  const uint32_t palette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (uint32_t colour : palette) put_u32(out, colour);
  // Rows are stored bottom-up.
  for (int row = 31; row >= 0; --row) {
    // Two pixels share a byte, the left one in the high half.
    for (int column = 0; column < 32; column += 2) {
      uint8_t pair = 0;
      for (int half = 0; half < 2; ++half) {
        int x = column + half;
        uint8_t colour = 0;
        if (row >= 2 && row < 20) {
          // Rows 2 to 19 form three bands of six, the last row of each being mortar. The middle
          // band is shifted by 5: in row 8, x 4 gives (4 + 5) % 10 == 9, an upright joint. Bricks
          // use colours 9, 10 and 11.
          int band = (row - 2) / 6;
          int shift = (band % 2) * 5;
          bool mortar = (row - 2) % 6 == 5 || (x + shift) % 10 == 9;
          colour = mortar ? 8 : static_cast<uint8_t>(9 + band);
        } else if (row >= 26 && row < 29 && x >= 8 && x < 24) {
          colour = row == 26 ? 15 : 7;
        }
        pair = static_cast<uint8_t>(pair | (colour << (half == 0 ? 4 : 0)));
      }
      out.push_back(pair);
    }
  }
  for (int row = 0; row < 32; ++row) put_u32(out, 0);  // every pixel opaque
  return out;
}

}  // namespace

Bytes make_uninstaller() {
  std::vector<Section> sections = {
      {".text", entry_code(), SECTION_CODE},
      {".data",
       string_block({"Korvan Uninstall", "Remove Korvan and all of its files from this computer?",
                     "Your high scores and saved boards will be removed too.", "Korvan was removed.",
                     "Some files could not be removed. You may delete the folder yourself.", "KORVAN.INI",
                     "Software\\Korvan\\1.09"}),
       SECTION_DATA},
      {".rsrc", brick_icon(), SECTION_RESOURCE},
  };
  return build_image(sections);
}

// Adds the fill to the last section, so earlier offsets do not move. A fill off the alignment ends
// the program with status 1: 100 bytes, for instance, would be padded and grow the file by 0x200
// instead.
Bytes make_installer_stub(uint32_t extra_fill) {
  if (extra_fill % STUB_FILE_ALIGNMENT != 0) {
    tool_error("installer stub fill must be a multiple of the file alignment");
    std::exit(1);
  }
  Bytes resources = brick_icon();
  resources.resize(align_up(static_cast<uint32_t>(resources.size()), STUB_FILE_ALIGNMENT) + extra_fill, 0);
  std::vector<Section> sections = {
      {".text", entry_code(), SECTION_CODE},
      {".data",
       string_block({"Korvan 1.09 Setup", "Welcome to Korvan!", "Setup will copy Korvan to your computer.",
                     "Choose the folder to install Korvan in:", "C:\\KORVAN", "Copying %s...",
                     "Not enough free space on that drive.", "Korvan is ready. Have fun!",
                     "The setup file is damaged. Please get a new copy.", "UNINST.EXE"}),
       SECTION_DATA},
      {".rsrc", resources, SECTION_RESOURCE},
  };
  return build_image(sections);
}
