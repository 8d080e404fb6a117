// Linked into the executables built with AddressSanitizer. The leak scan at exit
// walks the dynamic TLS blocks it saw through __tls_get_addr; with this system's C
// library it can read a stale block of a plug-in's library (libjpeg under Qt's
// image plug-in) and crash instead of reporting. Dynamic TLS is not tracked: a
// block the scan skips can only add a false report, never hide a leak.
extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
