/* A stand-in libusb-1.0 with only libusb_init and libusb_exit, for the binding's loading
 * failures: a function it lacks, and (built with FAKE_LIBUSB_INIT_RESULT < 0) a context
 * it refuses. */

#ifndef FAKE_LIBUSB_INIT_RESULT
#define FAKE_LIBUSB_INIT_RESULT 0
#endif

struct libusb_context {
    int unused;
};

static struct libusb_context the_context;

int libusb_init(struct libusb_context** ctx)
{
    if (FAKE_LIBUSB_INIT_RESULT == 0 && ctx != 0) {
        *ctx = &the_context;
    }
    return FAKE_LIBUSB_INIT_RESULT;
}

void libusb_exit(struct libusb_context* ctx)
{
    (void)ctx;
}
