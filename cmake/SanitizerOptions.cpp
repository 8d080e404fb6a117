// Linked into executables built without the sanitizers that still carry the
// sanitizer runtime for the instrumented libraries they link. Qt WebEngine, which
// is not instrumented, frees memory with a size or a form that differs from its
// allocation, and keeps memory until exit; those reports are not ours.
extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:alloc_dealloc_mismatch=0:detect_leaks=0";
}
