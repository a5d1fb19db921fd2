// Identification data of the supported releases of KORVAN.EXE. The definitions are
// generated at build time by krv_release_data from the two release files.
#pragma once

#include <cstdint>

struct ReleaseRecipe {
  const char* name;          // release name, "1.07"
  int32_t file_size;         // size of the release's KORVAN.EXE
  const char* file_digest;   // SHA-256 of that file, 64 lower-case hex characters
  const char* image_digest;  // SHA-256 of the rebuilt 22,528-byte image
  const uint8_t* recipe;     // rebuild operations
  uint32_t recipe_size;
};

extern const char* const RELEASE_109_DIGEST;
extern const ReleaseRecipe RELEASE_RECIPES[];
extern const int RELEASE_RECIPE_COUNT;
