/* The QZ2WQ_interface library: QZ sensor chips on numbered device handles (1..256).
 *
 * Every function returns one of the result codes below. Values are unsigned 32-bit words,
 * texts zero-terminated; a null pointer argument gives QZ_RESULT_INDEX with nothing done.
 * Interfaces: 0 none, 1..3 parallel-port adapters (port text: base address in hexadecimal,
 * e.g. "0x378"), 4 the FTDI adapter, 5 the USB adapter through the USBIO driver.
 *
 * QZ_ReadSens writes five words: multi-turn value, single-turn value, the two status bits
 * and the extra byte. SSI frames are taken as the master reads them: no bit transform is
 * applied to them.
 */
#ifndef QZ_INTERFACE_H
#define QZ_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum QZ_ResultCode {
    QZ_RESULT_OK = 0,
    QZ_RESULT_HANDLE = 1,           /* handle out of 1..256 or not open */
    QZ_RESULT_DRIVER_MISSING = 2,   /* interface driver library missing */
    QZ_RESULT_NOT_FOUND = 3,        /* interface or master not found */
    QZ_RESULT_INTERFACE = 4,        /* invalid interface number */
    QZ_RESULT_INDEX = 5,            /* index out of range, or a null pointer */
    QZ_RESULT_ADDRESS = 6,          /* register address above 127, or a block running past it */
    QZ_RESULT_VALUE = 7,            /* value too wide for its field, or a count of 0 */
    QZ_RESULT_USB = 8,              /* USB adapter error */
    QZ_RESULT_FILE_OPEN = 9,        /* file cannot be opened or created */
    QZ_RESULT_FILE_FORMAT = 10,
    QZ_RESULT_VERIFY = 11,          /* read-back differs from the value written */
    QZ_RESULT_COMMUNICATION = 12,   /* master communication failed */
    QZ_RESULT_BISS = 13,            /* any other BiSS layer error */
    QZ_RESULT_MASTER_UNSUPPORTED = 15,
    QZ_RESULT_NO_INTERFACE = 16,
    QZ_RESULT_INTERFACE_WARNING = 17 /* interface selected, with the adapter's warning */
};

int32_t QZ_Open(uint32_t* handle);
int32_t QZ_Close(uint32_t handle);
int32_t QZ_SetInterface(uint32_t handle, uint32_t interface_number, const char* port);
int32_t QZ_GetInterface(uint32_t handle, uint32_t* interface_number);
int32_t QZ_SetConfig(uint32_t handle, uint32_t index, uint32_t value);
int32_t QZ_GetConfig(uint32_t handle, uint32_t index, uint32_t* value);
/* verify: 0 image only, 1 write to the chip, 2 write and read back. */
int32_t QZ_SetParam(uint32_t handle, uint32_t parameter, uint32_t value, uint32_t verify);
int32_t QZ_GetParam(uint32_t handle, uint32_t parameter, uint32_t* value);
int32_t QZ_ReadParams(uint32_t handle);
/* results: 50 words, 1 where register n read back as written (only when verifying). */
int32_t QZ_WriteParams(uint32_t handle, uint32_t verify, uint32_t* results);
int32_t QZ_Initialize(uint32_t handle);
/* values: 5 words. */
int32_t QZ_ReadSens(uint32_t handle, uint32_t* values);
int32_t QZ_WriteEeprom(uint32_t handle);
/* version[0] = minor (4), version[1] = major (1). */
int32_t QZ_GetDLLVersion(uint32_t* version);
int32_t QZ_ReadStatusRegister(uint32_t handle);
int32_t QZ_ReadErrorRegister(uint32_t handle);
int32_t QZ_ReadVersionRegister(uint32_t handle);
/* Addresses use their low 8 bits; registers are 0..127. */
int32_t QZ_SetRegister(uint32_t handle, uint32_t address, uint32_t value, uint32_t verify);
int32_t QZ_GetRegister(uint32_t handle, uint32_t address, uint32_t* value);
/* count: registers to move (data holds that many words, one byte each); receives the count moved. */
int32_t QZ_WriteRegister(uint32_t handle, uint32_t address, uint32_t* count, uint32_t* data);
int32_t QZ_ReadRegister(uint32_t handle, uint32_t address, uint32_t* count, uint32_t* data);
int32_t QZ_SaveParams(uint32_t handle, const char* file);
int32_t QZ_LoadParams(uint32_t handle, const char* file);
int32_t QZ_SaveMasterConfig(uint32_t handle, const char* file);

#ifdef __cplusplus
}
#endif

#endif
