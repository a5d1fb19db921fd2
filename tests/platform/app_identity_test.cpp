// The program's identity towards the desktop: SDL is told the desktop entry's name, and
// the entry names the same window class, so docks group the window with its launcher.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/window_icon.h"

namespace {

TEST(AppIdentity, SdlCarriesTheDesktopEntryName) {
  set_app_identity();
  const char* id = SDL_GetAppMetadataProperty(SDL_PROP_APP_METADATA_IDENTIFIER_STRING);
  ASSERT_NE(id, nullptr);
  EXPECT_STREQ(id, APP_ID);
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_APP_ID), APP_ID);
  EXPECT_STREQ(SDL_GetAppMetadataProperty(SDL_PROP_APP_METADATA_NAME_STRING), "Korvan RE");

  // The desktop entry is named after the id and claims windows of that class.
  std::ifstream in(std::string(KRV_SOURCE_DIR) + "/data/" + APP_ID + ".desktop");
  ASSERT_TRUE(in) << APP_ID << ".desktop";
  const std::string entry{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(entry.find("\nStartupWMClass=" + std::string(APP_ID) + "\n"), std::string::npos) << entry;

  // Leave SDL as other tests expect it.
  SDL_ResetHint(SDL_HINT_APP_ID);
  SDL_SetAppMetadata(nullptr, nullptr, nullptr);
}

}  // namespace
