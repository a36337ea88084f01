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

uint32_t BISSM2_GetDLLVersion(uint32_t* version);
uint32_t BISSM2_Open(uint32_t interface, const char* port, uint32_t ignored1, uint32_t ignored2, uint32_t* handle);
uint32_t BISSM2_Close(uint32_t handle);

class BissClass;

namespace bissm {

// The master object of an open handle, else null.
BissClass* pGetObject(uint32_t handle);

// The second layer's code for a first-layer code.
uint32_t eMapErrorCode(uint32_t code);

}  // namespace bissm
