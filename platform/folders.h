// The user's own folders, by the desktop's rules, and the folders on the way to one made.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace kabinet::platform {

// The folder $VARIABLE names when it is an absolute path (a relative one is not to be used), else
// $HOME/UNDER_HOME; empty when neither names one.
std::string user_folder(const char* variable, std::string_view under_home);

// Every missing folder on the way to the folder, made with the mode (0700: for their owner alone);
// empty, or why not.
std::string make_folders(const std::string& folder, mode_t mode);

}  // namespace kabinet::platform
