/* A stand-in for libusb-1.0 with one scripted KQ4U-like device, for the failure paths
 * the USB device emulator cannot produce: OUT time-outs, short OUT transfers, refused
 * claims and alternate settings, unreadable descriptors, IN transfers that end in an
 * overflow with no data within the shortest time-out. The device answers read and
 * write packages with one pair per register plus the status register 0xF0. */

#include <stdint.h>
#include <string.h>

#include "FakeLibUsbScripted.h"

/* Plays one USB device from static state: settings decide which libusb call fails, counts record
   what was called, and each accepted OUT transfer is turned into the reply that the next IN
   transfer hands out. The state is shared by the whole process, so a test calls fake_usb_reset
   first, then fake_usb_set for the failure it wants, and reads the counts and logged packages
   afterwards. The structs are declared here instead of included, so their field order and widths
   have to match libusb's binary layout. */
struct libusb_version {
    uint16_t major, minor, micro, nano;
    const char* rc;
    const char* describe;
};

struct libusb_device_descriptor {
    uint8_t bLength, bDescriptorType;
    uint16_t bcdUSB;
    uint8_t bDeviceClass, bDeviceSubClass, bDeviceProtocol, bMaxPacketSize0;
    uint16_t idVendor, idProduct, bcdDevice;
    uint8_t iManufacturer, iProduct, iSerialNumber, bNumConfigurations;
};

struct libusb_config_descriptor {
    uint8_t bLength, bDescriptorType;
    uint16_t wTotalLength;
    uint8_t bNumInterfaces, bConfigurationValue, iConfiguration, bmAttributes, MaxPower;
    const void* interface;
    const unsigned char* extra;
    int extra_length;
};

/* Indexed by the enums of the header. Most settings are constant results, but the OUT time-out and
   IN overflow entries are countdowns that the transfers use up. */
static int settings[FAKE_USB_SETTINGS];
static int counts[FAKE_USB_COUNTS];
/* Keeps the first 64 OUT packages after a reset; later ones are still counted and answered but not
   logged. */
static unsigned char outLog[64][200];
static int outLength[64];
static unsigned char reply[512];
static int replyLength;
static int device;  /* the one device's identity */
static int handle;
static int context;
static void* deviceList[2];
static struct libusb_config_descriptor config;

/* The log itself is not wiped: with the OUT count back at 0, fake_usb_out_package refuses every
   index until new packages arrive. */
void fake_usb_reset(void) {
    memset(settings, 0, sizeof settings);
    memset(counts, 0, sizeof counts);
    settings[FAKE_USB_VENDOR_ID] = 0x5A51;
    settings[FAKE_USB_PRODUCT_ID] = 0x4B35;
    settings[FAKE_USB_INTERFACES] = 1;
    settings[FAKE_USB_VERSION_MAJOR] = 1;
    replyLength = 0;
}

void fake_usb_set(int key, int value) { settings[key] = value; }
int fake_usb_count(int what) { return counts[what]; }

int fake_usb_out_package(int index, unsigned char* bytes, int length) {
    /* The count also includes packages that timed out, so those can be fetched too. */
    if (index < 0 || index >= 64 || index >= counts[FAKE_USB_OUT_TRANSFERS]) {
        return -1;
    }
    int const n = outLength[index] < length ? outLength[index] : length;
    memcpy(bytes, outLog[index], (size_t)n);
    return n;
}

static const struct libusb_version version = {1, 0, 99, 0, "", ""};
static struct libusb_version otherVersion;

int libusb_init(void** ctx) {
    if (ctx) {
        *ctx = &context;
    }
    return 0;
}

void libusb_exit(void* ctx) { (void)ctx; }

const struct libusb_version* libusb_get_version(void) {
    if (settings[FAKE_USB_VERSION_MAJOR] == 1) {
        return &version;
    }
    /* The constant version stays untouched; the changed copy is one static object, overwritten by
       the next call. */
    otherVersion = version;
    otherVersion.major = (uint16_t)settings[FAKE_USB_VERSION_MAJOR];
    return &otherVersion;
}

const char* libusb_strerror(int code) { return code == -3 ? "Access denied" : "Fake error"; }

long libusb_get_device_list(void* ctx, void*** list) {
    (void)ctx;
    deviceList[0] = &device;
    deviceList[1] = NULL;
    *list = deviceList;
    return 1;
}

void libusb_free_device_list(void** list, int unref) { (void)list, (void)unref; }

int libusb_get_device_descriptor(void* dev, struct libusb_device_descriptor* d) {
    (void)dev;
    /* The failure waits for the first open, so a driver can still find the device by its ids while
       enumerating. Closing does not lower the open count, so the failure then lasts until a reset. */
    if (settings[FAKE_USB_DESCRIPTOR_RESULT] != 0 && counts[FAKE_USB_OPENS] > 0) {
        return settings[FAKE_USB_DESCRIPTOR_RESULT];
    }
    memset(d, 0, sizeof *d);
    d->idVendor = (uint16_t)settings[FAKE_USB_VENDOR_ID];
    d->idProduct = (uint16_t)settings[FAKE_USB_PRODUCT_ID];
    /* The three indices select the entries of the text table in
       libusb_get_string_descriptor_ascii. */
    d->iManufacturer = 1;
    d->iProduct = 2;
    d->iSerialNumber = 3;
    return 0;
}

int libusb_get_config_descriptor(void* dev, unsigned char index, struct libusb_config_descriptor** c) {
    (void)dev, (void)index;
    if (settings[FAKE_USB_CONFIG_RESULT] != 0) {
        return settings[FAKE_USB_CONFIG_RESULT];
    }
    memset(&config, 0, sizeof config);
    config.bNumInterfaces = (uint8_t)settings[FAKE_USB_INTERFACES];
    *c = &config;
    return 0;
}

void libusb_free_config_descriptor(void* c) { (void)c; }

int libusb_get_port_numbers(void* dev, unsigned char* ports, int length) {
    (void)dev;
    if (length > 0) {
        ports[0] = 1;
    }
    return 1;
}

int libusb_get_device_speed(void* dev) {
    (void)dev;
    return 2;
}

int libusb_open(void* dev, void** h) {
    (void)dev;
    ++counts[FAKE_USB_OPENS];
    *h = &handle;
    return 0;
}

void libusb_close(void* h) {
    (void)h;
    ++counts[FAKE_USB_CLOSES];
}

void* libusb_get_device(void* h) {
    (void)h;
    return &device;
}

int libusb_set_auto_detach_kernel_driver(void* h, int enable) {
    (void)h, (void)enable;
    return 0;
}

int libusb_claim_interface(void* h, int number) {
    (void)h, (void)number;
    /* A refused claim is not counted, so claims and releases can be compared directly. */
    if (settings[FAKE_USB_CLAIM_RESULT] != 0) {
        return settings[FAKE_USB_CLAIM_RESULT];
    }
    ++counts[FAKE_USB_CLAIMS];
    return 0;
}

int libusb_release_interface(void* h, int number) {
    (void)h, (void)number;
    ++counts[FAKE_USB_RELEASES];
    return 0;
}

int libusb_set_interface_alt_setting(void* h, int number, int alternate) {
    (void)h, (void)number, (void)alternate;
    return settings[FAKE_USB_ALT_RESULT];
}

int libusb_get_string_descriptor_ascii(void* h, unsigned char index, unsigned char* data, int length) {
    (void)h;
    const char* const texts[] = {"", "QZX Sensor Systems", "KQ5U BiSS Master", "FAKE01"};
    const char* const text = index < 4 ? texts[index] : "";
    /* Returns the number of characters copied, cut to the buffer, with no terminating zero
       written. */
    int const n = (int)strlen(text) < length ? (int)strlen(text) : length;
    memcpy(data, text, (size_t)n);
    return n;
}

/* The device's answer to one OUT package: its pairs plus (0xF0, 0x81). */
static void answer(const unsigned char* package, int length) {
    /* A package that is too short or has a high nibble other than 1 or 2 in byte 2 builds no reply
       and leaves a pending one as it is. */
    if (length < 8 || (package[2] >> 4) > 2 || (package[2] >> 4) == 0) {
        return;
    }
    int const pairs = package[0] / 2;
    replyLength = 0;
    /* Counts the status pair as well: package[0] = 4 means 2 pairs, so the reply announces 2 * 3 -
       1 = 5. */
    reply[replyLength++] = (unsigned char)(2 * (pairs + 1) - 1);
    reply[replyLength++] = 0;
    reply[replyLength++] = package[2];
    reply[replyLength++] = package[3];
    for (int i = 0; i < pairs && 4 + 2 * i + 1 < length; ++i) {
        reply[replyLength++] = package[4 + 2 * i];
        reply[replyLength++] = package[5 + 2 * i];
    }
    reply[replyLength++] = 0xF0;
    reply[replyLength++] = 0x81;
    memset(reply + replyLength, 0xFF, 4);
    replyLength += 4;
}

int libusb_interrupt_transfer(void* h, unsigned char endpoint, unsigned char* data, int length, int* transferred,
                              unsigned int timeout) {
    (void)h, (void)timeout;
    *transferred = 0;
    /* Bit 7 of a USB endpoint address gives the direction: clear is OUT, set is IN. */
    if ((endpoint & 0x80) == 0) {
        int const index = counts[FAKE_USB_OUT_TRANSFERS]++;
        if (index < 64) {
            memcpy(outLog[index], data, (size_t)(length < 200 ? length : 200));
            outLength[index] = length;
        }
        int const reconnectPackage = length >= 4 && (data[3] & 0x20) != 0;
        /* With the setting at 2, two ordinary packages return -7 (LIBUSB_ERROR_TIMEOUT) and the
           third goes through. Reconnect packages pass without using up the countdown. */
        if (settings[FAKE_USB_OUT_TIMEOUTS] > 0 && !reconnectPackage) {
            --settings[FAKE_USB_OUT_TIMEOUTS];
            return -7;
        }
        *transferred = length - settings[FAKE_USB_OUT_SHORT];
        /* The reply is built from the full length even when a short transfer is reported. */
        answer(data, length);
        return 0;
    }
    ++counts[FAKE_USB_IN_TRANSFERS];
    /* Checked before the reply is touched, so a pending reply survives the overflow (-8) and goes
       to a later IN transfer. */
    if (settings[FAKE_USB_IN_OVERFLOWS] > 0) {
        --settings[FAKE_USB_IN_OVERFLOWS];
        return -8;
    }
    if (replyLength == 0) {
        return settings[FAKE_USB_IN_EMPTY] != 0 ? 0 : -7;
    }
    int const n = replyLength < length ? replyLength : length;
    memcpy(data, reply, (size_t)n);
    *transferred = n;
    /* A reply is delivered once; whatever did not fit the caller's buffer is dropped. */
    replyLength = 0;
    return 0;
}
