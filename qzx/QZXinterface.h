/* The functions of libQZX2WQ_interface.so, for C and C++ hosts.
 *
 * Every function returns a result code, 0 on success (QZX_OK and the others below), and
 * passes its results through pointer arguments. A null result or data pointer gives
 * QZX_INVALID_INDEX with nothing done or written; a null text counts as "". Device handles
 * are 1 to 256, from QZX_Open to QZX_Close; a handle not open gives QZX_INVALID_HANDLE.
 * The functions hold no locks: call them from one thread at a time.
 */
#ifndef QZX_INTERFACE_H
#define QZX_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QZX_OK = 0,
    QZX_INVALID_HANDLE = 1,
    QZX_DRIVER_NOT_FOUND = 2,
    QZX_INTERFACE_NOT_FOUND = 3,
    QZX_INVALID_INTERFACE = 4,
    QZX_INVALID_INDEX = 5,
    QZX_INVALID_ADDRESS = 6,
    QZX_INVALID_VALUE = 7,
    QZX_USB_FAILED = 8,
    QZX_FILE_OPEN_FAILED = 9,
    QZX_FILE_FORMAT = 10,
    QZX_VERIFY_FAILED = 11,
    QZX_MASTER_COMM_FAILED = 12,
    QZX_BISS_FAILED = 13,
    QZX_MASTER_NOT_SUPPORTED = 15,
    QZX_NO_INTERFACE = 16,
    QZX_SSI_MODE = 17,
    QZX_INTERFACE_REGISTER = 18,
    QZX_USB_FULL_SPEED = 19,
    QZX_SWITCH_TO_BISS_FAILED = 20,
    QZX_CHIP_DATA_NOT_READ = 21,
    QZX_FILE_CREATE_FAILED = 22,
    QZX_REGISTER_REFUSED = 23,
    QZX_EDS_INVALID = 24,
    QZX_EDS_CHECKSUM = 25,
    QZX_EDS_UNDEFINED = 27,
    QZX_PARAM_FILE_INCOMPLETE = 28
};

/* Interface types of QZX_SetInterface and QZX_GetInterface. */
enum { QZX_NO_INTERFACE_TYPE = 0, QZX_KQ3U = 4, QZX_KQ4U = 5, QZX_KQ5U = 6 };

/* Words and bytes the array arguments hold. */
enum {
    QZX_WRITE_PARAMS_RESULTS = 63,
    QZX_SENS_VALUES = 6,
    QZX_INTERFACE_INFO_SIZE = 100,
    QZX_DLL_VERSION_WORDS = 2
};

/* A new device handle; all 256 taken gives QZX_BISS_FAILED with *handle unchanged. The
 * handle is kept, and must be closed, also when the code is not 0. */
int32_t QZX_Open(uint32_t* handle);
int32_t QZX_Close(uint32_t handle);

/* Type 0 (none), 4 (KQ3U), 5 (KQ4U) or 6 (KQ5U); deviceText picks a KQ4 adapter by the end
 * of its serial number. */
int32_t QZX_SetInterface(uint32_t handle, uint32_t type, const char* deviceText);
int32_t QZX_GetInterface(uint32_t handle, uint32_t* type);
/* Configuration values 0 to 12. */
int32_t QZX_SetConfig(uint32_t handle, uint32_t index, uint32_t value);
int32_t QZX_GetConfig(uint32_t handle, uint32_t index, uint32_t* value);
int32_t QZX_SwitchToBiss(uint32_t handle, uint32_t mode, uint32_t* first, uint32_t* second);
int32_t QZX_Initialize(uint32_t handle);

/* Chip parameters 0 to 123 (89 to 96 cannot be set); verify 0 image only, 1 write, 2 write
 * and read back. */
int32_t QZX_SetParam(uint32_t handle, uint32_t parameter, uint32_t value, uint32_t verify);
int32_t QZX_GetParam(uint32_t handle, uint32_t parameter, uint32_t* value);
/* results: QZX_WRITE_PARAMS_RESULTS words. */
int32_t QZX_WriteParams(uint32_t handle, uint32_t verify, uint32_t* results);
int32_t QZX_ReadParams(uint32_t handle);
int32_t QZX_ReadStatusRegister(uint32_t handle);
int32_t QZX_ReadErrorRegister(uint32_t handle);
int32_t QZX_ReadVersionRegister(uint32_t handle);
int32_t QZX_WriteEeprom(uint32_t handle);
/* Commands 0 to 6. */
int32_t QZX_WriteCommand(uint32_t handle, uint32_t command);

/* One sensor frame: the chip's raw data word (high, low) and its length in bits. */
int32_t QZX_ReadRaw(uint32_t handle, uint32_t* rawHigh, uint32_t* rawLow, uint32_t* dataLength);
/* One sensor frame, converted into QZX_SENS_VALUES words: turns, position, the status bits
 * B and A, the 6-bit field and register 103. */
int32_t QZX_ReadSens(uint32_t handle, uint32_t* values);

/* Parameter files: the chip image with its EDS banks. A failed save leaves the old file. */
int32_t QZX_SaveParams(uint32_t handle, const char* file);
int32_t QZX_LoadParams(uint32_t handle, const char* file);
/* version[0] := 17 (minor), version[1] := 3 (major); needs no handle. */
int32_t QZX_GetDLLVersion(uint32_t* version);

/* Image registers 0 to 2047, and count chip registers over BiSS from address on. */
int32_t QZX_SetRegister(uint32_t handle, uint32_t address, uint32_t value, uint32_t verify);
int32_t QZX_GetRegister(uint32_t handle, uint32_t address, uint32_t* value);
int32_t QZX_WriteRegister(uint32_t handle, uint32_t address, uint32_t* count, const uint32_t* data);
int32_t QZX_ReadRegister(uint32_t handle, uint32_t address, uint32_t* count, uint32_t* data);
/* The low bytes of count words as a register file, other bytes of the file kept; and back. */
int32_t QZX_SaveRegister(uint32_t handle, const char* file, uint32_t address, uint32_t* count,
                         const uint32_t* data);
int32_t QZX_LoadRegister(uint32_t handle, const char* file, uint32_t address, uint32_t* count, uint32_t* data);

/* EDS parameters 0 to 96 of the connection's EDS image, and the slave's EDS. */
int32_t QZX_SetEdsParam(uint32_t handle, uint32_t id, uint32_t value);
int32_t QZX_GetEdsParam(uint32_t handle, uint32_t id, uint32_t* value);
int32_t QZX_ReadEdsParams(uint32_t handle);
int32_t QZX_WriteEdsParams(uint32_t handle);
int32_t QZX_UpdateEDS(uint32_t handle);

/* count chip registers written in SSI mode, address cut to 8 bits. */
int32_t QZX_WriteRegisterSSI(uint32_t handle, uint32_t address, uint32_t* count, const uint32_t* data);
/* Direction (1 = output) and level of the KQ3U adapter's user pins. */
int32_t QZX_SetKq3uPins(uint32_t handle, uint32_t outputMask, uint32_t levelMask);
int32_t QZX_GetKq3uPins(uint32_t handle, uint32_t* outputMask, uint32_t* levelMask);
/* Listing of the master's configuration registers. A failed save leaves the old file. */
int32_t QZX_SaveMasterConfig(uint32_t handle, const char* file);
/* index 0: the KQ4U/KQ5U adapter's description into QZX_INTERFACE_INFO_SIZE bytes. */
int32_t QZX_GetInterfaceInfo(uint32_t handle, uint32_t index, char* text);

#ifdef __cplusplus
}
#endif

#endif /* QZX_INTERFACE_H */
