#pragma once
// The device object behind one QZX handle: the chip image of QZXDataClass plus the BiSS
// connection that reaches the chip. Hardware is reached only through the BISS_* functions;
// every BiSS status is turned into a QZX code by eConvertBissError.

#include <array>
#include <cstdint>

#include "qzx/QZXdata/QZXDataClass.h"
#include "qzx/datalib/UL64Class.h"

// Master configuration modes of ulConfigBiss.
enum ConfigBissEnum : uint32_t {
    eCONFIG_REGISTER_ACCESS = 0,
    eCONFIG_SINGLE_BIT = 1,
    eCONFIG_SENSOR = 2,
    eCONFIG_SSI_WRITE = 3,
    eCONFIG_DETECT = 4,
};

// What eSetParam and eSetRegister do with the chip after changing the image.
enum QZX_WriteVerifyEnum : uint32_t {
    eQZX_IMAGE_ONLY = 0,
    eQZX_WRITE = 1,
    eQZX_WRITE_VERIFY = 2,
};

class QZXClass : public QZXDataClass {
public:
    static constexpr uint32_t kMaxSlaves = 8;
    static constexpr uint32_t kWriteParamsResults = 63;
    static constexpr uint32_t kBusyAttempts = 50;
    static constexpr uint32_t kCommandPauseMs = 200;
    static constexpr uint32_t kSettlePauseMs = 500;
    // Multiturn bits by parameter 28.
    static constexpr uint32_t kMultiturnBits[] = {24, 20, 16, 12};

    QZXClass();
    ~QZXClass();
    QZXClass(const QZXClass&) = delete;
    QZXClass& operator=(const QZXClass&) = delete;

    static QZX_ErrorEnum eConvertBissError(int status);

    bool bCheckLPT();
    bool bCheckUSB();
    bool bCheckDLL(const char* name);

    QZX_ErrorEnum eOpen();
    QZX_ErrorEnum eSetInterface(uint32_t type, const char* text);
    QZX_ErrorEnum eGetInterface(uint32_t* type, bool ask);
    QZX_ErrorEnum eSetCfgValue(uint32_t index, uint32_t value);
    QZX_ErrorEnum eGetCfgValue(uint32_t index, uint32_t* value) const;
    QZX_ErrorEnum eInitialize();
    QZX_ErrorEnum eSetKQ3UPins(uint32_t outputMask, uint32_t levelMask);
    QZX_ErrorEnum eGetKQ3UPins(uint32_t* outputMask, uint32_t* levelMask);
    // text: room for 100 bytes.
    QZX_ErrorEnum eGetInterfaceInfo(uint32_t index, char* text);
    QZX_ErrorEnum eSaveMasterConfig(const char* file);
    bool bConfigMaster(uint32_t address, uint32_t value);

    // Returns a BiSS status; callers convert it.
    uint32_t ulConfigBiss(uint32_t mode, uint32_t value);
    bool bSetSensDatLen();
    void vSetBissFrame();
    void vAutoDetectFrame();
    QZX_ErrorEnum eSwitchToBiss(uint32_t mode, uint32_t* first, uint32_t* second);

    QZX_ErrorEnum eGetParam(uint32_t parameter, uint32_t* value) const;
    QZX_ErrorEnum eGetRegister(uint32_t address, uint32_t* value) const;
    // Without an output it is the host's call, which needs the chip data read.
    QZX_ErrorEnum eReadStatus(uint32_t* value = nullptr);
    QZX_ErrorEnum eReadError();
    QZX_ErrorEnum eReadVersion();
    QZX_ErrorEnum eReadParams();
    // results: room for kWriteParamsResults words.
    QZX_ErrorEnum eWriteParams(uint32_t verify, uint32_t* results);
    QZX_ErrorEnum eSetParam(uint32_t parameter, uint32_t value, uint32_t verify);
    QZX_ErrorEnum eSetRegister(uint32_t address, uint32_t value, uint32_t verify);
    // count: registers asked in, registers done out.
    QZX_ErrorEnum eWriteRegister(uint32_t address, const uint32_t* data, uint32_t* count, uint32_t ssi);
    QZX_ErrorEnum eReadRegister(uint32_t address, uint32_t* data, uint32_t* count);
    QZX_ErrorEnum eWriteEeprom();
    QZX_ErrorEnum eTestDataBus();
    QZX_ErrorEnum eWriteCommand(uint32_t command);

    // Sensor reading (QZXSensorReading.cpp). Nine outputs: the raw word and its length, then
    // turns, position, the two status bits, the 6-bit field and register 103.
    QZX_ErrorEnum eReadSens(uint32_t* rawHigh, uint32_t* rawLow, uint32_t* dataLength, uint32_t* value0,
                            uint32_t* value1, uint32_t* value2, uint32_t* value3, uint32_t* value4,
                            uint32_t* value5);
    void vConvSensData(uint32_t* value0, uint32_t* value1, uint32_t* value2, uint32_t* value3, uint32_t* value4,
                       uint32_t* value5);
    // Bits msb..lsb of value, Gray-decoded and right-aligned.
    static void vGrayToBin(const UL64Class& value, uint32_t msb, uint32_t lsb, UL64Class* result);

    // EDS functions (QZXEds.cpp).
    QZX_ErrorEnum eSetEdsParam(uint32_t id, uint32_t value);
    QZX_ErrorEnum eGetEdsParam(uint32_t id, uint32_t* value);
    QZX_ErrorEnum eReadEdsParams();
    QZX_ErrorEnum eWriteEdsParams();
    QZX_ErrorEnum eUpdateEds();
    // The BiSS profile bytes follow configuration value 10 and the frame parameters.
    QZX_ErrorEnum eUpdateBissProfile();
    QZX_ErrorEnum eUpdateEDS_BP();
    QZX_ErrorEnum eSyncQzxEds();
    QZX_ErrorEnum eSyncBissEds();

    uint32_t ulSensDatLen = 0;
    uint32_t ulSlaveCnt = 0;
    uint32_t ulScdRegAccess = 1;
    uint32_t ulBissHandle = 0;
    std::array<uint32_t, kMaxSlaves> ulaScdLow{};
    std::array<uint32_t, kMaxSlaves> ulaScdHigh{};
    uint32_t ulScdLow2 = 0;
    bool bRestartBiss = false;
    uint32_t eInterface = 0;

private:
    uint32_t cfg(uint32_t index) const;
    void setCfg(uint32_t index, uint32_t value);
    uint32_t internal(uint32_t index) const;
    void setInternal(uint32_t index, uint32_t value);
    // A parameter as the device layer sees it: 0 while the chip data (parameter 108) is unread.
    uint32_t param(uint32_t parameter) const;
    uint32_t version() const;
    uint8_t image(uint32_t address) const;
    // Internal value 2 := ssi; a change asks for the master to be written again.
    void setSsi(bool ssi);

    int frameParam(uint32_t slave, uint32_t type, uint32_t value) const;
    int comParam(uint32_t id, uint32_t value) const;
    uint32_t readMaster(uint32_t address) const;
    void writeMaster(uint32_t address, uint32_t value) const;
    uint32_t crcWidthOf(uint32_t slave) const;
    // Data channel of the chip's sensor frame: the frame runs from the far end.
    uint32_t sensorChannel() const;

    int readChip(uint32_t address, uint32_t* data, uint32_t* count) const;
    int writeChip(uint32_t address, const uint32_t* data, uint32_t* count) const;
    int readChipByte(uint32_t address, uint32_t* value) const;
    int writeChipByte(uint32_t address, uint32_t value) const;
    // The chip register read back: 11 when it does not hold expected.
    QZX_ErrorEnum verifyChipByte(uint32_t address, uint32_t expected) const;
    // The image entry written to the chip, with the restart around it.
    int writeImageRegister(uint32_t address);
    void restartBefore() const;
    void restartAfter();
    uint32_t accessMode();
    // plainAccess: always mode 0, else the access mode.
    QZX_ErrorEnum readOneRegister(uint32_t address, bool plainAccess, uint8_t* byte);
    // Configuration read or write failed: status 12 restarts communication first.
    QZX_ErrorEnum blockFailure(int status) const;
    void storeProfileSelection();

    // Sensor reading.
    // Entry of the chip's word in the frame arrays: the frame runs from the far end.
    uint32_t chipEntry() const;
    // Reads one frame into the arrays by the layout; a BiSS status.
    int readFrame();
    // Register 103 once for configuration value 12, before frames carry its reads.
    void readRegister103Once();
    // The stored word of the chip's entry, and its replacement.
    UL64Class chipWord() const;
    void storeChipWord(const UL64Class& word);
    // The word with the Gray field of the special or the plain layout decoded.
    UL64Class convertSpecial(const UL64Class& word, uint32_t singleTurn, uint32_t multiTurn) const;
    UL64Class convertPlain(const UL64Class& word, uint32_t multiTurn) const;

    // EDS functions.
    struct SensorLengths {
        uint32_t singleTurn;
        uint32_t multiTurn;
        uint32_t frame;
        bool extended;  // parameter 65 or 68 set
        uint32_t resolution;
    };
    SensorLengths vCalculateSensDatLength() const;
    uint32_t edsParam(uint32_t id, uint32_t fallback) const;
    void setEdsParam(uint32_t id, uint32_t value) const;
};
