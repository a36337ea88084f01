#pragma once
// The older library's handle functions: numbered master objects in a table of 256 slots, and
// the second layer that maps their codes for older callers. Internal to QZ2WQ_interface,
// never exported.

#include <cstdint>

#include "qz/src/BissErrorEnum.h"

uint32_t BISSM_Open(uint32_t* handle);
uint32_t BISSM_Close(uint32_t handle);
uint32_t BISSM_SetInterface(uint32_t handle, uint32_t interface, const char* port);
uint32_t BISSM_GetInterface(uint32_t handle, uint32_t* interface);
uint32_t BISSM_SetComParam(uint32_t handle, uint32_t index, uint32_t value);
uint32_t BISSM_GetComParam(uint32_t handle, uint32_t index, uint32_t* value);
uint32_t BISSM_SetFrameParam(uint32_t handle, uint32_t slave, uint32_t param, uint32_t value);
uint32_t BISSM_GetFrameParam(uint32_t handle, uint32_t slave, uint32_t param, uint32_t* value);
uint32_t BISSM_WriteMasterParams(uint32_t handle);
uint32_t BISSM_InitBissComm(uint32_t handle);
uint32_t BISSM_GetDLLVersion(uint32_t* version);
uint32_t BISSM_WriteMasterRegister(uint32_t handle, uint32_t address, uint32_t value);
uint32_t BISSM_ReadMasterRegister(uint32_t handle, uint32_t address, uint32_t* value);
uint32_t BISSM_LoadEdsImage(uint32_t handle, const char* file);
uint32_t BISSM_AutoDetection(uint32_t handle, const char* profilePath, uint32_t* result, uint32_t writeMaster);
uint32_t BISSM_ReadSCD(uint32_t handle, uint32_t* highWords, uint32_t* lowWords, uint32_t* validMask,
                       uint32_t* control, uint32_t* status);
uint32_t BISSM_ReadSCDFrames(uint32_t handle, uint32_t count, uint32_t* data1, uint32_t* data2, uint32_t* counters,
                             uint32_t* statuses);
uint32_t BISSM_GetSCDFrame(uint32_t handle, uint32_t index, uint32_t* highWords, uint32_t* lowWords,
                           uint32_t* frameWord, uint32_t* frameStatus);
uint32_t BISSM_ReadSlaveRegister(uint32_t handle, uint32_t mode, uint32_t slave, uint32_t address, uint32_t* count,
                                 uint32_t* data);
uint32_t BISSM_WriteSlaveRegister(uint32_t handle, uint32_t mode, uint32_t slave, uint32_t address, uint32_t* count,
                                  uint32_t* data);
uint32_t BISSM_SendCommand(uint32_t handle, uint32_t slaveMask, uint32_t command);
uint32_t BISSM_GetScdContent(uint32_t handle, uint32_t slave, uint32_t* values);
// Text buffers hold kSlaveTextBufferSize (100) bytes: at most 99 characters and the zero.
uint32_t BISSM_SetScdContentLabels(uint32_t handle, uint32_t slave, uint32_t content, const char* label,
                                   const char* unit);
uint32_t BISSM_GetScdContentLabels(uint32_t handle, uint32_t slave, uint32_t content, char* label, char* unit);
uint32_t BISSM_GetSlaveLabel(uint32_t handle, uint32_t slave, char* manufacturer, char* device, char* status);
uint32_t BISSM_SetScdContentParams(uint32_t handle, uint32_t slave, uint32_t content, const uint32_t* params);
uint32_t BISSM_GetScdContentParams(uint32_t handle, uint32_t slave, uint32_t content, uint32_t* params);
uint32_t BISSM_GetMasterRegister(uint32_t handle, uint32_t address, uint32_t* value);
uint32_t BISSM_SaveMasterConfig(uint32_t handle, const char* file);
uint32_t BISSM_SaveRegister(uint32_t handle, const char* file, uint32_t address, uint32_t count, uint32_t* data);
uint32_t BISSM_LoadRegister(uint32_t handle, const char* file, uint32_t address, uint32_t count, uint32_t* data);
uint32_t BISSM_CalculateCRC(uint32_t handle, uint32_t polynomial, uint32_t* data, uint32_t count, uint32_t* crc);
uint32_t BISSM_GetInterfaceInfo(uint32_t handle, uint32_t index, char* text);
uint32_t BISSM_SetKq3uPins(uint32_t handle, uint32_t directions, uint32_t levels);
uint32_t BISSM_GetKq3uPins(uint32_t handle, uint32_t* directions, uint32_t* levels);
uint32_t BISSM_SetEdsParam(uint32_t handle, uint32_t param, uint32_t value);
uint32_t BISSM_GetEdsParam(uint32_t handle, uint32_t param, uint32_t* value);
uint32_t BISSM_SetEdsRegister(uint32_t handle, uint32_t address, uint32_t value);
uint32_t BISSM_GetEdsRegister(uint32_t handle, uint32_t address, uint32_t* value);
uint32_t BISSM_ReadEdsParams(uint32_t handle, uint32_t slave);
uint32_t BISSM_WriteEdsParams(uint32_t handle, uint32_t slave);
uint32_t BISSM_SaveEdsImage(uint32_t handle, const char* file);

uint32_t BISSM2_GetDLLVersion(uint32_t* version);
uint32_t BISSM2_Open(uint32_t interface, const char* port, uint32_t ignored1, uint32_t ignored2, uint32_t* handle);
uint32_t BISSM2_Close(uint32_t handle);
uint32_t BISSM2_SetInterface(uint32_t handle, uint32_t interface, const char* port);
uint32_t BISSM2_GetInterface(uint32_t handle, uint32_t* interface);
uint32_t BISSM2_GetMasterVersion(uint32_t handle, unsigned char* version, unsigned char* revision);
uint32_t BISSM2_WriteMasterRegister(uint32_t handle, uint32_t address, uint32_t value, uint32_t mask);
uint32_t BISSM2_ReadMasterRegister(uint32_t handle, uint32_t address, uint32_t* value);
uint32_t BISSM2_SetSlaveParam(uint32_t handle, uint32_t slave, uint32_t type, uint32_t value);
uint32_t BISSM2_GetSlaveParam(uint32_t handle, uint32_t slave, uint32_t type, uint32_t* value);
uint32_t BISSM2_GetMasterRegister(uint32_t handle, uint32_t address, uint32_t* value);
uint32_t BISSM2_WriteMasterParams(uint32_t handle, uint32_t ignored);
uint32_t BISSM2_ReadMasterParams(uint32_t handle);
uint32_t BISSM2_InitBissComm(uint32_t handle);
uint32_t BISSM2_ReadSlaveRegister(uint32_t handle, uint32_t ignored, uint32_t slave, uint32_t address, uint32_t* count,
                                  unsigned char* data);
uint32_t BISSM2_WriteSlaveRegister(uint32_t handle, uint32_t ignored, uint32_t slave, uint32_t address,
                                   uint32_t* count, const unsigned char* data, uint32_t ignored2);
uint32_t BISSM2_SendCommand(uint32_t handle, uint32_t slaveMask, uint32_t command);
uint32_t BISSM2_ReadSCD(uint32_t handle, uint32_t* highWords, uint32_t* lowWords);

class BissClass;

namespace bissm {

// The master object of an open handle, else null.
BissClass* pGetObject(uint32_t handle);

// The second layer's code for a first-layer code.
uint32_t eMapErrorCode(uint32_t code);

}  // namespace bissm
