/*
 * Pins down two separate exception families: the classes under qarn::VxException, which carry a
 * code, category, hint and details, and those under communication_interface::Exception, which
 * carry a what() text. expectClass compares one class of the first family with a row of expected
 * values, for an empty and a filled details string. caughtBy throws one class and reports whether
 * a given handler takes it, which maps the inheritance tree from outside. Other tests check that
 * the contents survive copying, slicing and being thrown again as a copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "foundation/CommunicationInterfaceException.h"
#include "foundation/VxException.h"

namespace {

// word packs the two numbers: category in the upper 16 bits, code in the lower 16, so category 5
// with code 24 gives 0x50018. The table writes the word out instead of computing it, so a mistake
// in the packing shows up.
struct Expected {
    int16_t code;
    int16_t category;
    uint32_t word;
    const char* hint;
};

// Builds E from the details alone, so code, category and hint have to come from the class itself.
// The static_assert turns a class outside the family into a build error.
template <typename E>
void expectClass(const Expected& expected) {
    static_assert(std::is_base_of_v<qarn::VxException, E>);
    for (const std::string details : {"", "some details"}) {
        const E e(details);
        // The rows share the checks below, so a failure would not show which class it belongs to
        // without the hint in the trace.
        SCOPED_TRACE(expected.hint);
        EXPECT_EQ(e.code, expected.code);
        EXPECT_EQ(e.category, expected.category);
        EXPECT_EQ(e.word(), expected.word);
        EXPECT_EQ(e.hint, expected.hint);
        EXPECT_EQ(e.details, details);
    }
}

TEST(VxException, EveryClassCarriesItsWordAndHintWhateverTheDetails) {
    // NoException has word 0 like a directly built VxException, but its hint is "OK" where the
    // base says "No error."
    expectClass<qarn::NoException>({0, 0, 0x00000, "OK"});
    expectClass<qarn::InvalidHandle>({1, 3, 0x30001, "Use the handle returned by the Open function."});
    expectClass<qarn::InterfaceDriverNotFound>({2, 4, 0x40002, "Device driver not found."});
    expectClass<qarn::InterfaceNotFound>(
        {3, 4, 0x40003, "Interface not found. Check wire connections and power supply."});
    expectClass<qarn::InvalidInterface>({4, 5, 0x50004, "Interface not specified."});
    expectClass<qarn::InvalidParameter>({5, 3, 0x30005, "Parameter not specified."});
    expectClass<qarn::InvalidAddress>({6, 3, 0x30006, "Address out of range."});
    expectClass<qarn::InvalidValue>({7, 4, 0x40007, "Value out of range."});
    expectClass<qarn::UsbError>({8, 5, 0x50008, "Check USB to interface connection."});
    expectClass<qarn::FileNotFound>({9, 4, 0x40009, "Check if file exists."});
    expectClass<qarn::InvalidFile>({10, 4, 0x4000A, "Check file format."});
    expectClass<qarn::VerifyFailed>({11, 5, 0x5000B, "Check device connection."});
    expectClass<qarn::MasterCommFailed>(
        {12, 5, 0x5000C, "Failed communication to BiSS master, check the selected interface."});
    expectClass<qarn::Timeout>(
        {13, 5, 0x5000D, "BiSS communication failed, check wire connections and power supply."});
    expectClass<qarn::RegError>(
        {14, 5, 0x5000E, "Register communication failed, the slave has rejected the access to the register."});
    expectClass<qarn::CommFailed>(
        {15, 5, 0x5000F,
         "BiSS communication failed, check device connection and frame configuration (e.g. CRC polynomial)."});
    // CommFailed has the word 0x5000F too, so code that sees just the word cannot tell the two
    // apart.
    expectClass<qarn::UnhandledException>({15, 5, 0x5000F, "Unhandled exception."});
    expectClass<qarn::InvalidNumberOfBytes>({16, 3, 0x30010, "Parameter pulNumberOfBytes > eBISS_MAX_REGCNT value."});
    expectClass<qarn::AgsFailed>({17, 3, 0x30011, "Frame Repetition Rate is to high."});
    // The codes in this table have gaps, such as 18 and 20, so a code does not follow from a row's
    // position.
    expectClass<qarn::UsbDataLoss>(
        {19, 4, 0x40013,
         "Slow down the Frame Repetition Rate (eBISS_FREQ_AGS)and/or reduce the system load of your PC."});
    expectClass<qarn::EdsUndefined>({21, 4, 0x40015, "Eds undefined."});
    expectClass<qarn::InvalidEds>({22, 4, 0x40016, "Invalid Eds."});
    // Here the hint repeats and the code differs, 22 above and 23 here, so the text does not tell
    // this pair apart.
    expectClass<qarn::InvalidEdsCheckSum>({23, 4, 0x40017, "Invalid Eds."});
    expectClass<qarn::RegCommFailed>(
        {24, 5, 0x50018, "Register communication failed, check device connection and frame configuration."});
    expectClass<qarn::OutOfMemory>({27, 5, 0x5001B, "Insufficient memory on PC."});
}

TEST(VxException, BaseBuiltDirectlyLooksLikeNoError) {
    const std::string details = "direct";
    const qarn::VxException fromLvalue(details);
    // The string is a temporary that is gone when the statement ends, so the details checked last
    // must be held by the exception itself.
    const qarn::VxException fromRvalue(std::string("moved"));
    for (const qarn::VxException* e : {&fromLvalue, &fromRvalue}) {
        EXPECT_EQ(e->code, 0);
        EXPECT_EQ(e->category, 0);
        EXPECT_EQ(e->word(), 0u);
        EXPECT_EQ(e->hint, "No error.");
    }
    EXPECT_EQ(fromLvalue.details, "direct");
    EXPECT_EQ(fromRvalue.details, "moved");
}

TEST(VxException, SameWordClassesAreToldApartByTypeAndHintOnly) {
    const qarn::UnhandledException unhandled("x");
    const qarn::CommFailed commFailed("x");
    EXPECT_EQ(unhandled.word(), commFailed.word());
    EXPECT_NE(unhandled.hint, commFailed.hint);
    EXPECT_FALSE((std::is_same_v<qarn::UnhandledException, qarn::CommFailed>));
    EXPECT_FALSE((std::is_same_v<qarn::InvalidEds, qarn::InvalidEdsCheckSum>));

    // A handler for one class never catches its twin.
    bool caughtAsCommFailed = false;
    // Handlers are tried in order, so the specific one stands first; the base handler would
    // otherwise take the exception before it.
    try {
        throw qarn::UnhandledException("y");
    } catch (const qarn::CommFailed&) {
        caughtAsCommFailed = true;
    } catch (const qarn::VxException& e) {
        EXPECT_EQ(e.hint, "Unhandled exception.");
    }
    EXPECT_FALSE(caughtAsCommFailed);
}

TEST(VxException, SlicedCopyKeepsWordHintAndDetails) {
    // Starts with word 0 and empty details, so the values checked after the block must come from
    // the assignment.
    qarn::VxException copy("");
    try {
        throw qarn::RegCommFailed("slave 2");
    } catch (const qarn::VxException& e) {
        // The assignment goes by the static type VxException: the type RegCommFailed is lost,
        // while the members held in the base are copied. Hint and word survive because they are
        // not supplied by the derived type at the time of reading.
        copy = e;
    }
    EXPECT_EQ(copy.word(), 0x50018u);
    EXPECT_EQ(copy.hint, "Register communication failed, check device connection and frame configuration.");
    EXPECT_EQ(copy.details, "slave 2");
    // The text of std::exception::what() is up to the library, so the expected value is taken from
    // a plain object. Code that prints just what() therefore shows neither hint nor details.
    EXPECT_STREQ(copy.what(), std::exception().what());  // what() is not overridden
}

// The configuration file reader derives from InvalidFile and keeps its word and hint.
struct FileFormatError : qarn::InvalidFile {
    using qarn::InvalidFile::InvalidFile;
};

TEST(VxException, ClassDerivedFromInvalidFileKeepsItsWordAndHint) {
    const FileFormatError e("bad tag");
    EXPECT_EQ(e.word(), 0x4000Au);
    EXPECT_EQ(e.hint, "Check file format.");
    EXPECT_EQ(e.details, "bad tag");
}

TEST(CommunicationInterfaceException, MessageAndCopiesCarryWhat) {
    EXPECT_STREQ(communication_interface::Exception().what(), "");
    EXPECT_STREQ(usb::exception::Timeout().what(), "");
    EXPECT_STREQ(communication_interface::Exception("text").what(), "text");

    try {
        try {
            throw biss::exception::RegisterAccessFailed("Write access fail to register address: 0x41");
        } catch (const biss::exception::RegisterAccessFailed& e) {
            // The message is copied here and again into the exception object that throw creates.
            // The caught original ends with the inner handler, so the outer check needs copies
            // that do not depend on it.
            const biss::exception::RegisterAccessFailed copy(e);
            throw copy;
        }
    } catch (const communication_interface::Exception& e) {
        EXPECT_STREQ(e.what(), "Write access fail to register address: 0x41");
        // Catching by reference keeps the dynamic type, so the cast back to the thrown class
        // succeeds.
        EXPECT_NE(dynamic_cast<const biss::exception::RegisterAccessFailed*>(&e), nullptr);
    }

    communication_interface::Exception assigned;
    // The DataLoss object is cut down to its base and destroyed at the end of this statement; the
    // text must remain readable afterwards.
    assigned = usb::exception::DataLoss("lost");
    EXPECT_STREQ(assigned.what(), "lost");
}

// Which handler catches which class: the class is the information.
template <typename Handler, typename Thrown>
bool caughtBy() {
    // A result of false means that the exception passed Handler and reached std::exception. A type
    // outside std::exception would leave the function instead of returning false.
    try {
        throw Thrown("m");
    } catch (const Handler&) {
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TEST(CommunicationInterfaceException, HandlersCatchExactlyTheirSubtree) {
    namespace be = biss::exception;
    namespace ue = usb::exception;
    EXPECT_TRUE((caughtBy<be::CommunicationFailed, be::RegisterCommunicationFailed>()));
    EXPECT_TRUE((caughtBy<be::CommunicationFailed, be::RegisterAccessFailed>()));
    EXPECT_TRUE((caughtBy<be::CommunicationFailed, be::FrameRateFail>()));
    // RegisterAccessFailed lies below RegisterCommunicationFailed, so a list of handlers must name
    // it first, or the wider handler takes it. FrameRateFail is a CommunicationFailed outside that
    // branch.
    EXPECT_TRUE((caughtBy<be::RegisterCommunicationFailed, be::RegisterAccessFailed>()));
    EXPECT_FALSE((caughtBy<be::RegisterCommunicationFailed, be::FrameRateFail>()));
    EXPECT_FALSE((caughtBy<be::RegisterAccessFailed, be::RegisterCommunicationFailed>()));

    EXPECT_TRUE((caughtBy<be::MasterError, be::NotSupported>()));
    EXPECT_TRUE((caughtBy<be::MasterError, be::UnsupportedDataChannelLength>()));
    EXPECT_TRUE((caughtBy<be::MasterError, be::UnsupportedCountOfDataChannels>()));
    EXPECT_TRUE((caughtBy<be::MasterError, be::ConfigurationFail>()));
    EXPECT_TRUE((caughtBy<be::NotSupported, be::UnsupportedCountOfDataChannels>()));
    EXPECT_FALSE((caughtBy<be::NotSupported, be::ConfigurationFail>()));

    // Separate branches of the tree.
    EXPECT_FALSE((caughtBy<be::MasterError, be::CommunicationFailed>()));
    EXPECT_FALSE((caughtBy<be::CommunicationFailed, be::MasterError>()));
    EXPECT_FALSE((caughtBy<be::CommunicationFailed, be::Timeout>()));
    // The two Timeout classes share a name, but a handler for one does not take the other, so the
    // namespace in a handler matters.
    EXPECT_FALSE((caughtBy<be::Timeout, ue::Timeout>()));
    EXPECT_FALSE((caughtBy<be::CommunicationFailed, ue::CommunicationFailed>()));
    // Despite its name, ProtocolNotSupported is no MasterError, unlike NotSupported, so a
    // MasterError handler lets it pass.
    EXPECT_FALSE((caughtBy<be::MasterError, be::ProtocolNotSupported>()));

    // Every transport and master error is a communication_interface::Exception, never a VxException.
    EXPECT_TRUE((caughtBy<communication_interface::Exception, ue::DeviceNotFound>()));
    EXPECT_TRUE((caughtBy<communication_interface::Exception, ue::OpenFail>()));
    EXPECT_TRUE((caughtBy<communication_interface::Exception, be::ProtocolNotSupported>()));
    // Neither family's base handler takes the other's Timeout, so a caller that can receive both
    // needs a handler for each or one for std::exception.
    EXPECT_FALSE((caughtBy<qarn::VxException, be::Timeout>()));
    EXPECT_FALSE((caughtBy<communication_interface::Exception, qarn::Timeout>()));
}

}  // namespace
