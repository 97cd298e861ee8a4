// What the room operations (launcher/netplay_rooms.h) keep between calls, held in the model
// (LauncherModel::rooms) and zeroed with it: why the last Create Lobby failed, and the
// blocked ids last pushed to the matchmaker with whether that push was made while connected.
#pragma once

#include <cstdint>

// The joined blocked ids as last pushed (moderation_blocked_ids, cut to this size).
inline constexpr int32_t kPushedIdsCapacity = 10496;

struct NetplayRoomState {
  char host_error[160];  // "" while nothing failed
  char pushed_ids[kPushedIdsCapacity];
  uint8_t pushed_while_connected;
};
