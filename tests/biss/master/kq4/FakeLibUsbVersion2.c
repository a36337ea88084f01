/* A stand-in for libusb-1.0 that reports major version 2 and nothing else. */

struct libusb_version {
    unsigned short major;
    unsigned short minor;
    unsigned short micro;
    unsigned short nano;
    const char* rc;
    const char* describe;
};

static const struct libusb_version version = {2, 0, 0, 0, "", ""};
static int context;

int libusb_init(void** ctx) {
    if (ctx) {
        *ctx = &context;
    }
    return 0;
}

void libusb_exit(void* ctx) { (void)ctx; }

const struct libusb_version* libusb_get_version(void) { return &version; }
