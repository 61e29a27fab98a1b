// On a real X server Qt's platform plugin opens a D-Bus connection whose
// buffer libdbus keeps until the process ends: the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
