// The test programs that show dialogs as windows pass LeakSanitizer over the
// one-time caches Qt and the fontconfig it starts keep unreachable at exit
// (font database, platform plugin state): toolkit_leaks.supp, built in as
// KESTA_TOOLKIT_LEAKS_TEXT, the same file a test hands a child process.
// Everything of ours is still checked, and the same dialogs run headless
// beside them with nothing passed over.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return KESTA_TOOLKIT_LEAKS_TEXT;
}
