#pragma once
// The device object behind one QZ handle: the chip image, one connection of the older
// library's BiSS master library and the selected interface. Every operation is a sequence of
// BISSM_* calls; their codes come back as QZ codes (eConvertBissError).

#include <cstdint>
#include <string>

#include "qz/QZDataClass.h"
#include "qz/QZErrorEnum.h"

class QZClass {
public:
    QZClass();
    ~QZClass();
    QZClass(const QZClass&) = delete;
    QZClass& operator=(const QZClass&) = delete;

    QZ_ErrorEnum eOpen();
    // Closes the BiSS connection and forgets its handle, so nothing closes it twice.
    void vCloseBiss();
    QZ_ErrorEnum eSetInterface(uint32_t interface, const char* port);
    QZ_ErrorEnum eGetInterface(uint32_t* number, bool ask);
    QZ_ErrorEnum eInitialize();
    QZ_ErrorEnum eSetParam(uint32_t parameter, uint32_t value, uint32_t verify);
    QZ_ErrorEnum eGetParam(uint32_t parameter, uint32_t* value) const;
    // results: 50 words, one per register 0..49, written when verifying.
    QZ_ErrorEnum eWriteParams(uint32_t verify, uint32_t* results);
    QZ_ErrorEnum eReadParams();
    QZ_ErrorEnum eReadStatus();
    QZ_ErrorEnum eReadError();
    QZ_ErrorEnum eReadVersion();
    QZ_ErrorEnum eWriteEeprom();
    // Multi-turn, single-turn, the two status bits and the extra byte. The frame is taken as
    // read: no bit transform is applied to SSI frames.
    QZ_ErrorEnum eReadSens(uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5);
    QZ_ErrorEnum eSetRegister(uint32_t address, uint32_t value, uint32_t verify);
    QZ_ErrorEnum eWriteRegister(uint32_t address, uint32_t* data, uint32_t* count);
    QZ_ErrorEnum eReadRegister(uint32_t address, uint32_t* data, uint32_t* count);
    QZ_ErrorEnum eSaveMasterConfig(const char* file);

    static QZ_ErrorEnum eConvertBissError(uint32_t code);

    // Driver presence, the library kept loaded.
    static bool bCheckDLL(const char* name);
    bool bCheckLPT();
    bool bCheckUSB();

    bool bConfigMaster(uint32_t reg, uint32_t value);
    bool bSetSensDatLen();
    void vConvSensData(uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5);
    // A BiSS code.
    uint32_t ulConfigBiss();

    // Digit texts, lowest bit first: the n lowest bits of value added at the end of text, or
    // in front of it.
    static void vAddBits(std::string& text, uint32_t value, uint32_t n, bool prepend);
    // CRC remainder of a digit text under a polynomial text (digit k the coefficient of
    // x^k) and an optional start text; false for a text with other characters than 0 and 1.
    static bool bCrcOfBits(const std::string& data, const std::string& polynomial, const std::string& start,
                           std::string* crc);

    QZDataClass& data() { return data_; }
    const QZDataClass& data() const { return data_; }
    uint32_t bissHandle() const { return bissHandle_; }
    uint32_t dataLength() const { return dataLength_; }

private:
    uint32_t cfg(uint32_t index) const;
    uint32_t param(uint32_t parameter) const;
    void vMarkChanged();
    bool bMultiTurnPresent() const;
    QZ_ErrorEnum eReadOne(uint32_t address, uint32_t* value);
    QZ_ErrorEnum eWriteOne(uint32_t address, uint32_t value);
    QZ_ErrorEnum eReadStatusRegister(uint32_t address, uint32_t image);
    // One BISSM register transfer with the register engine and the configured slave id; a BiSS code.
    uint32_t ulMove(bool write, uint32_t address, uint32_t* count, uint32_t* words);
    // Raw register block access between the chip and the caller's words.
    QZ_ErrorEnum eMoveRegisters(bool write, uint32_t address, uint32_t* data, uint32_t* count);
    // Write or read one block of the image's registers 0..49.
    uint32_t ulMoveBlock(bool write, uint32_t first, uint32_t count, uint32_t* words);
    QZ_ErrorEnum eBlockFailure(uint32_t code);

    QZDataClass data_;
    uint32_t dataLength_ = 0;
    uint32_t bissHandle_ = 0;
    uint32_t interface_ = 0;
    uint32_t sensLow_ = 0;
    uint32_t sensHigh_ = 0;
};
