#pragma once
// Transport and master errors: a message text, told apart by type alone.

#include <exception>
#include <string>

namespace communication_interface {

class Exception : public std::exception {
public:
    Exception() = default;
    explicit Exception(const std::string& message) : message_(message) {}
    Exception(const Exception& other) : std::exception(other), message_(other.what()) {}
    Exception& operator=(const Exception& other) {
        message_ = other.what();
        return *this;
    }
    ~Exception() override = default;

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace communication_interface

namespace usb::exception {

struct DeviceNotFound : communication_interface::Exception { using Exception::Exception; };
struct NoDeviceAccess : communication_interface::Exception { using Exception::Exception; };
struct DeviceDisconnected : communication_interface::Exception { using Exception::Exception; };
struct CommunicationFailed : communication_interface::Exception { using Exception::Exception; };
struct Timeout : communication_interface::Exception { using Exception::Exception; };
struct DataLoss : communication_interface::Exception { using Exception::Exception; };
struct OpenFail : communication_interface::Exception { using Exception::Exception; };

}  // namespace usb::exception

namespace biss::exception {

struct MasterError : communication_interface::Exception { using Exception::Exception; };
struct NotSupported : MasterError { using MasterError::MasterError; };
struct UnsupportedDataChannelLength : NotSupported { using NotSupported::NotSupported; };
struct UnsupportedCountOfDataChannels : NotSupported { using NotSupported::NotSupported; };
struct ConfigurationFail : MasterError { using MasterError::MasterError; };

struct CommunicationFailed : communication_interface::Exception { using Exception::Exception; };
struct RegisterCommunicationFailed : CommunicationFailed { using CommunicationFailed::CommunicationFailed; };
struct RegisterAccessFailed : RegisterCommunicationFailed {
    using RegisterCommunicationFailed::RegisterCommunicationFailed;
};
struct FrameRateFail : CommunicationFailed { using CommunicationFailed::CommunicationFailed; };

struct ProtocolNotSupported : communication_interface::Exception { using Exception::Exception; };
struct Timeout : communication_interface::Exception { using Exception::Exception; };

}  // namespace biss::exception
