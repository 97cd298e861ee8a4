/*
 * Carries work from the debug server's thread to the session's thread and manages the life of that
 * server thread. A post puts the address of a request in the poster's own frame into the single
 * slot and waits; debug_mailbox_serve runs it on the session's side and wakes the poster. One
 * mutex guards the slot and the request's fields. Stopping raises the shutdown flag before the
 * join, or a poster whose session no longer serves would block it forever.
 */
#include "debug_server/debug_observe.h"

#include <utility>

namespace velmora {

namespace {

bool post(DebugMailbox& mailbox, DebugMailboxRequest& request, std::string& error) {
  std::unique_lock<std::mutex> lock(mailbox.mutex);
  if (mailbox.shutting_down) {
    error = kDebugMailboxShuttingDown;
    return false;
  }
  if (mailbox.pending) {
    error = kDebugMailboxBusy;
    return false;
  }
  mailbox.pending = &request;
  for (;;) {
    // Tested before the shutdown flag, so a request served just ahead of the stop still reports
    // its own result.
    if (request.done) {
      error = request.error;
      return request.ok;
    }
    if (mailbox.shutting_down) {
      // The request dies with the poster's frame, so the slot must not go on pointing at it.
      mailbox.pending = nullptr;
      error = kDebugMailboxShuttingDown;
      return false;
    }
    mailbox.cond.wait(lock);
  }
}

}  // namespace

bool debug_mailbox_post(DebugMailbox& mailbox, uint8_t kind, const std::string& path, std::string& error) {
  DebugMailboxRequest request;
  request.kind = kind;
  request.path = path;
  return post(mailbox, request, error);
}

bool debug_mailbox_post_task(DebugMailbox& mailbox, std::function<void()> task, std::string& error) {
  DebugMailboxRequest request;
  request.kind = kDebugMailboxTask;
  request.task = std::move(task);
  return post(mailbox, request, error);
}

void debug_mailbox_serve(DebugMailbox& mailbox, const std::function<void(DebugMailboxRequest&)>& serve) {
  std::lock_guard<std::mutex> lock(mailbox.mutex);
  DebugMailboxRequest* request = mailbox.pending;
  if (!request || request->done) return;
  // The lock stays held here, so the poster cannot leave and destroy the request meanwhile;
  // `serve` must therefore not post to this mailbox itself.
  serve(*request);
  request->done = true;
  mailbox.pending = nullptr;
  mailbox.cond.notify_all();
}

bool debug_observe_guest_access(DebugMailbox& mailbox, DebugGuestAccess access, const std::function<void()>& body,
                                std::string& error) {
  if (access == DebugGuestAccess::kRead) {
    debug_racy_read(body);
    return true;
  }
  return debug_mailbox_post_task(mailbox, body, error);
}

void debug_observe_server_start(DebugObserveServer& observe, uint16_t port, DebugServerCallbacks callbacks) {
  tcp_debug_server_init(observe.server);
  TcpDebugServer* server = &observe.server;
  observe.thread = std::thread([server, port, callbacks = std::move(callbacks)]() mutable {
    // After "quit" the game goes on without a server; the result is not needed.
    tcp_debug_server(*server, port, callbacks);
  });
}

void debug_server_thread_stop(DebugObserveServer* observe) {
  if (!observe) return;
  {
    std::lock_guard<std::mutex> lock(observe->mailbox.mutex);
    observe->mailbox.shutting_down = true;
    observe->mailbox.cond.notify_all();
  }
  tcp_debug_server_close(observe->server);
  if (observe->thread.joinable()) observe->thread.join();
}

}  // namespace velmora
