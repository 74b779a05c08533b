// The user's own folders, by the desktop's rules, and folders made for their owner alone.
#pragma once

#include <string>
#include <string_view>

namespace kabinet::platform {

// The folder $VARIABLE names when it is an absolute path (a relative one is not to be used), else
// $HOME/UNDER_HOME; empty when neither names one.
std::string user_folder(const char* variable, std::string_view under_home);

// Every missing folder on the way to the folder, made for their owner alone; empty, or why not.
std::string make_private_folders(const std::string& folder);

}  // namespace kabinet::platform
