// The windowed observe mode: the debug server runs on a thread of its own beside the running
// game. It answers plain reads directly from that thread (a torn read of a running game is
// accepted), and hands everything that changes or drains state (save states, key input,
// break address, audio samples, screenshots, ...) to the session's own thread through a
// one-slot mailbox, which the session serves once per frame between slices.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "debug_server/debug_callbacks.h"
#include "debug_server/tcp_debug_server.h"

namespace velmora {

enum DebugMailboxKind : uint8_t { kDebugMailboxLoad = 0, kDebugMailboxSave = 1, kDebugMailboxTask = 2 };

// Built by the poster in its own frame; `pending` points at it while it waits.
struct DebugMailboxRequest {
  uint8_t kind = kDebugMailboxLoad;
  std::string path;            // save and load
  std::function<void()> task;  // kind task: runs on the session's thread
  bool done = false;
  bool ok = false;
  std::string error;
};

struct DebugMailbox {
  std::mutex mutex;  // guards the other fields and the pending request
  std::condition_variable cond;
  bool shutting_down = false;
  DebugMailboxRequest* pending = nullptr;
};

inline constexpr char kDebugMailboxBusy[] = "another request pending";
inline constexpr char kDebugMailboxShuttingDown[] = "shutting down";

// Posts a save or load and blocks until the session served it or shuts the server down.
bool debug_mailbox_post(DebugMailbox& mailbox, uint8_t kind, const std::string& path, std::string& error);
// Posts a task the same way; true once it ran.
bool debug_mailbox_post_task(DebugMailbox& mailbox, std::function<void()> task, std::string& error);
// The session's side, once per frame: serves a waiting request with `serve` (which sets ok
// and error) while holding the mailbox lock, marks it done and wakes the poster.
void debug_mailbox_serve(DebugMailbox& mailbox, const std::function<void(DebugMailboxRequest&)>& serve);

// The observe-mode gate: reads run at once on the server's thread; everything else becomes a
// mailbox task.
bool debug_observe_guest_access(DebugMailbox& mailbox, DebugGuestAccess access, const std::function<void()>& body,
                                std::string& error);

// The observe server: its record, mailbox and thread, on the heap for the session's run.
struct DebugObserveServer {
  TcpDebugServer server;
  DebugMailbox mailbox;
  std::thread thread;
};

// Starts the server thread; the thread owns the callbacks until tcp_debug_server returns.
void debug_observe_server_start(DebugObserveServer& observe, uint16_t port, DebugServerCallbacks callbacks);
// Refuses new posts, releases a waiting poster, stops the server and joins its thread.
// Harmless when no server runs.
void debug_server_thread_stop(DebugObserveServer* observe);

}  // namespace velmora
