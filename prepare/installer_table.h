// What the supported installer korvan19.exe holds: one row per file in the order
// their raw DEFLATE streams lie in it, and the digest that identifies it. The
// definitions are generated at build time by krv_pack from the installer.
#pragma once

#include <cstdint>

inline constexpr int INSTALLER_ROW_COUNT = 49;
inline constexpr uint32_t INSTALLER_SIZE = 840345;

struct InstallerRow {
  const char* name;  // a manifest name, or "UNINST.EXE" (the uninstaller, never extracted)
  uint32_t offset;   // where the file's stream starts in the installer
  uint32_t size;     // uncompressed size
  uint32_t crc32;    // CRC-32 of the uncompressed file
};

extern const InstallerRow INSTALLER_TABLE[INSTALLER_ROW_COUNT];
// SHA-256 of the whole installer, 64 lower-case hexadecimal characters.
extern const char* const INSTALLER_DIGEST;
