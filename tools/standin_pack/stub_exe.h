// Small Windows executables of our own: the installer's stub and the uninstaller
// it carries. They are well-formed 32-bit images whose entry point simply returns.
#pragma once

#include <cstdint>
#include <string>

#include "tools/standin_pack/pack_io.h"

inline constexpr uint32_t STUB_FILE_ALIGNMENT = 0x200;

// The uninstaller carried as the installer's last stream.
Bytes make_uninstaller();
// The installer's stub: its resource section is grown by `extra_fill` bytes (a
// multiple of STUB_FILE_ALIGNMENT) so the whole installer reaches its fixed size.
Bytes make_installer_stub(uint32_t extra_fill);
