// Linked into every program of a sanitizer build (cmake/Velkor.cmake); ASAN_OPTIONS set
// outside still add to these and win.
//
// intercept_tls_get_addr=0: the leak check at exit otherwise scans the dynamic thread-local
// blocks of the libraries loaded at run time (the GL driver), and this runtime guesses a
// block's bounds from a header that glibc no longer writes. When a block lands at offset 16
// of a page, which depends on allocation order and so on load, the guess is garbage and the
// check's tracer dies with signal 11. Our own thread-local data is static TLS, still scanned.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
