#ifndef FAKE_LIBUSB_SCRIPTED_H
#define FAKE_LIBUSB_SCRIPTED_H
/* Control of the scripted libusb stand-in (FakeLibUsbScripted.c). */

#ifdef __cplusplus
extern "C" {
#endif

enum {
    FAKE_USB_VENDOR_ID,
    FAKE_USB_PRODUCT_ID,
    FAKE_USB_INTERFACES,       /* interface count of configuration 0 */
    FAKE_USB_VERSION_MAJOR,
    FAKE_USB_DESCRIPTOR_RESULT, /* device descriptor result once the device is open */
    FAKE_USB_CONFIG_RESULT,
    FAKE_USB_CLAIM_RESULT,
    FAKE_USB_ALT_RESULT,
    FAKE_USB_OUT_TIMEOUTS,     /* this many coming OUT packages time out (reconnect and reset excepted) */
    FAKE_USB_OUT_SHORT,        /* OUT transfers take this many bytes fewer */
    FAKE_USB_IN_EMPTY,         /* IN transfers with nothing to answer end at once with 0 bytes */
    FAKE_USB_IN_OVERFLOWS,     /* this many coming IN transfers end in an overflow with 0 bytes */
    FAKE_USB_SETTINGS
};

enum {
    FAKE_USB_OPENS,
    FAKE_USB_CLOSES,
    FAKE_USB_CLAIMS,
    FAKE_USB_RELEASES,
    FAKE_USB_OUT_TRANSFERS,
    FAKE_USB_IN_TRANSFERS,
    FAKE_USB_COUNTS
};

void fake_usb_reset(void);
void fake_usb_set(int key, int value);
int fake_usb_count(int what);
/* Copies OUT package `index` (in sending order); its length, or -1. */
int fake_usb_out_package(int index, unsigned char* bytes, int length);

#ifdef __cplusplus
}
#endif

#endif
