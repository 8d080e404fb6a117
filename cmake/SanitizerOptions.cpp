// Linked into executables built without the sanitizers that still carry the
// sanitizer runtime for the instrumented libraries they link. Qt WebEngine, which
// is not instrumented, frees memory with a size or a form that differs from its
// allocation, and it and the font library keep memory until exit; those reports
// are not ours. Leaks of the program's own code are still reported. The media
// back end (GStreamer, its sound and Vulkan device probes, the libraries of its plug-ins) keeps memory until exit
// too (the program itself never formats with vasprintf), and a plug-in's dynamic TLS block, which the leak scan cannot walk, would
// crash it: dynamic TLS is not tracked.
extern "C" const char* __asan_default_options();
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:alloc_dealloc_mismatch=0:intercept_tls_get_addr=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libudev.so\n"
           "leak:g_malloc\n"
           "leak:libpulse.so\n"
           "leak:libgstvulkan\n"
           "leak:__vasprintf_internal\n"
           "leak:libsrt-gnutls.so\n";
}
