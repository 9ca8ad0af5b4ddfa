// fontconfig keeps a few hundred bytes of its first configuration load
// unreachable (a two-line match program shows it too); LeakSanitizer is told
// to pass over them in the test programs that find fonts, and nothing else.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
