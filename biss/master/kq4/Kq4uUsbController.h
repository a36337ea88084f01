#pragma once
// The KQ4U/KQ5U USB adapter: opened and checked through libusb, spoken to in
// packages of register pairs over interrupt endpoints 0x02 (OUT) and 0x81 (IN).

#include "biss/master/kq4/Kq4ControllerInterface.h"
#include "biss/master/kq4/Kq4uPackage.h"
#include "biss/master/kq4/Kq4uPackageReceiver.h"
#include "usb/LibUsb.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace biss::master::controller {

namespace kq4u_usb_controller {

// The adapters' USB ids; the first interface type's pair is the one whose
// manufacturer and product texts are checked.
inline constexpr unsigned short VENDOR_ID = 0x5A51;
inline constexpr unsigned short KQ4U_PRODUCT_ID = 0x4B34;
inline constexpr unsigned short KQ5U_PRODUCT_ID = 0x4B35;
inline constexpr unsigned short CHECKED_VENDOR_ID = VENDOR_ID;
inline constexpr unsigned short CHECKED_PRODUCT_ID = KQ4U_PRODUCT_ID;
inline constexpr char const* EXPECTED_MANUFACTURER_LABEL = "QZX Sensor Systems";
inline constexpr char const* EXPECTED_PRODUCT_LABEL = "KQ4U BiSS Master";

}  // namespace kq4u_usb_controller

class Kq4uUsbController : public Kq4::ControllerInterface {
public:
    // Opens and checks the adapter; throws on every failure, leaving nothing open.
    Kq4uUsbController(unsigned short vendorId, unsigned short productId, std::string const& serialFilter);
    // Turns the adapter's control flags off with two closing reads, then closes it.
    ~Kq4uUsbController() override;
    Kq4uUsbController(Kq4uUsbController const&) = delete;
    Kq4uUsbController& operator=(Kq4uUsbController const&) = delete;

    void reset() override;
    void clearInputBuffer() override;
    RegisterMap writeKq4Registers(RegisterMap const& registers) override;
    RegisterMap readKq4Registers(std::vector<unsigned char> const& addresses) override;
    std::vector<RegisterMap> readMultiCycleKq4Registers(std::vector<unsigned char> const& addresses,
                                                        unsigned int frames, double framePeriod,
                                                        std::uint32_t timeout) override;
    void enableTtl(bool on) override;
    bool isTtlEnabled() override;
    std::string getSerial() const override;
    void reconnect() override;

    // "libusb" and the loaded library's version, e.g. libusb1.0.26.
    static std::string getDriverVersionInfo();

    // Complete IN packages that no wait claimed, process-wide.
    static std::uint32_t rejectedPkgCounter;

private:
    using DeviceHandle = usb::LibUsb::libusb_device_handle;

    usb::LibUsb::libusb_device_handle* openDevice(std::string const& serialFilter);
    // Claims interface 0 on alternate setting 1; on failure nothing stays open.
    void claimInterface();
    void closeDevice();
    void writeToAdapter(unsigned char* data, int length, unsigned int timeoutMs);
    void sendPackage(kq4u_usb_controller::PackageKind kind,
                     std::vector<kq4u_usb_controller::RegisterPair> const& pairs);
    int transferOut(unsigned char* data, int length, unsigned int timeoutMs, int& transferred);
    std::size_t readPackagesFromAdapter(unsigned int timeoutMs);
    std::size_t readPackagesFromAdapter(unsigned int timeoutMs, unsigned int maxLength);
    void readFullBufferFromAdapter();
    RegisterMap readPackageFromAdapter(kq4u_usb_controller::BissControlMode mode, unsigned int pairs);
    RegisterMap commandMode1Read(std::vector<unsigned char> const& addresses);
    RegisterMap commandMode2Write(RegisterMap const& registers);
    void handleLibUsbReturnCode(int result);
    std::string errorText(int result);
    DeviceHandle& handle();

    unsigned short vendorId;
    unsigned short productId;
    std::unique_ptr<usb::LibUsb> libUsb;
    usb::LibUsb::libusb_device_handle* deviceHandle = nullptr;
    std::string serial;
    kq4u_usb_controller::ControlFlags flags;
    kq4u_usb_controller::PackageReceiver receiver{rejectedPkgCounter};
};

}  // namespace biss::master::controller
