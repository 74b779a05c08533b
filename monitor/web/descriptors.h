// The open-file limit the room needs: every seat's descriptors, the door's and the server's own.
#pragma once

namespace kabinet::monitor {

// Room for every seat's descriptors, so that a full room never finds the server out of them.
// Raised up to the hard limit if need be; false, said in the log, when that is not enough.
bool descriptors_for(int seats);

}  // namespace kabinet::monitor
