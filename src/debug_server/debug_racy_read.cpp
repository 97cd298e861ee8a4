// Reads of a running guest's state from the server's thread, made on purpose: the observe
// mode's plain reads and the reads a wedged headless core cannot be parked for. Under
// ThreadSanitizer the reads inside are not recorded, so the guest's writes do not show as
// races against them; everything else on the thread is still checked.
#include "debug_server/debug_callbacks.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

namespace velmora {

void debug_racy_read(const std::function<void()>& body) {
#if defined(__SANITIZE_THREAD__)
  AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
  body();
  AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#else
  body();
#endif
}

}  // namespace velmora
