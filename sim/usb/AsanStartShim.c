/* Preloaded after the ASan runtime into a program built without the sanitizers (python3).
 * There the runtime starts on the first intercepted malloc, which can come from inside
 * glibc's bindtextdomain (a library constructor at load) while it holds the gettext lock.
 * The runtime then looks up this symbol; had the lookup failed, dlerror() would translate
 * its message under that same lock, unlocking it wrongly, and a later gettext caller (glib,
 * building the umockdev testbed) would wait forever. */
#include <stddef.h>
#include <stdint.h>

char* swift_demangle(const char* mangled, size_t length, char* out, size_t* out_size, uint32_t flags);

/* No name is a Swift name here: the runtime keeps the name as it is. */
char* swift_demangle(const char* mangled, size_t length, char* out, size_t* out_size, uint32_t flags) {
    (void)mangled;
    (void)length;
    (void)out;
    (void)out_size;
    (void)flags;
    return NULL;
}
