// Under the leak checker (sanitizer builds), the system display and message-bus libraries
// keep caches alive until exit; they are not ours to free. Unused in normal builds.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libX11.so\n";
}
