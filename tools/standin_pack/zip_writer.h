// The zip form of the game: the game folder inside one subfolder.
#pragma once

#include <string>
#include <vector>

#include "tools/standin_pack/installer.h"

// Pictures are stored (they are run-length packed already); every other file is
// deflated unless that would not make it smaller. All entries carry one fixed date.
Bytes build_zip(const std::string& folder_name, const std::vector<PackFile>& files);
