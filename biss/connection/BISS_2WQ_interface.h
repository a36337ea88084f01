#pragma once
// The functions of the BiSS connection layer. Every one returns the 16-bit status code of the
// call (0 on success) and raises nothing; results go through the pointer arguments, and a
// null result pointer gives code 5 with nothing written. None is exported from the library.

#include <cstdint>

#include "biss/connection/BissParameterIds.h"

// Bytes BISS_GetLastError writes at most: 98 characters and the terminating zero.
inline constexpr uint32_t BISS_LAST_ERROR_TEXT_SIZE = 99;
// Bytes BISS_GetInterfaceInfo writes at most: 99 characters and the terminating zero.
inline constexpr uint32_t BISS_INTERFACE_INFO_TEXT_SIZE = 100;

extern "C" {

// Opens a connection and writes its handle (0 when none could be made).
int BISS_Open(uint32_t* handle);
// Deselects the interface, then removes the connection.
int BISS_Close(uint32_t handle);
// The newest entry of the connection's error log: number, category and hint text into a
// buffer of BISS_LAST_ERROR_TEXT_SIZE bytes. For a handle that is not open, the status of
// that failure (1, 3 and its hint), and 1 is returned.
int BISS_GetLastError(uint32_t handle, int32_t* number, int32_t* category, char* text);
// version[0] := 5 (minor), version[1] := 7 (major); needs no connection.
int BISS_GetDLLVersion(uint32_t* version);

// Interface 0 (none), 4 (KQ3U), 5 (KQ4U) or 6 (KQ5U); deviceText picks a KQ4 adapter by the
// end of its serial number. After a selection the master's VERSION and REVISION registers
// become communication parameters 0 and 1.
int BISS_SetInterface(uint32_t handle, uint32_t type, const char* deviceText);
int BISS_GetInterface(uint32_t handle, uint32_t* type);
// index 0: the adapter's description, 1: the driver version, into BISS_INTERFACE_INFO_TEXT_SIZE bytes.
int BISS_GetInterfaceInfo(uint32_t handle, uint32_t index, char* text);
int BISS_WriteMasterParams(uint32_t handle);
int BISS_InitBissComm(uint32_t handle);
int BISS_WriteMasterRegister(uint32_t handle, uint32_t address, uint32_t value);
int BISS_ReadMasterRegister(uint32_t handle, uint32_t address, uint32_t* value);
int BISS_GetMasterRegister(uint32_t handle, uint32_t address, uint32_t* value);
// Direction (1 = output) and level of the KQ3U adapter's pins 0..11; other interfaces: nothing.
int BISS_SetKq3uPins(uint32_t handle, uint32_t outputMask, uint32_t levelMask);
int BISS_GetKq3uPins(uint32_t handle, uint32_t* outputMask, uint32_t* levelMask);
// SPI clock of the KQ3U register link: 6 MHz / (clockDivisor + 1).
int BISS_SetFtdiFreq(uint32_t handle, uint64_t clockDivisor);

// One single-cycle frame: per configured slave the high and low 32 bits of its data, the CRC
// status word, and with withRegisterAccess 1 a slave register access queued alongside, whose
// completion accessDone (may be null) reports.
int BISS_ReadSCD(uint32_t handle, uint32_t* highWords, uint32_t* lowWords, uint32_t* crcStatus,
                 uint32_t withRegisterAccess, uint32_t* accessDone);

// Listing of the master's configuration registers; a null file name counts as "".
int BISS_SaveMasterConfig(uint32_t handle, const char* file);

int BISS_SetComParam(uint32_t handle, uint32_t id, uint32_t value);
int BISS_GetComParam(uint32_t handle, uint32_t id, uint32_t* value);
int BISS_SetFrameParam(uint32_t handle, uint32_t slave, uint32_t type, uint32_t value);
int BISS_GetFrameParam(uint32_t handle, uint32_t slave, uint32_t type, uint32_t* value);

int BISS_SetEdsParam(uint32_t handle, uint32_t id, uint32_t value);
int BISS_GetEdsParam(uint32_t handle, uint32_t id, uint32_t* value);
// address = bank * 64 + register; bank 0 is the common part, bank 1 the BP part.
int BISS_SetEdsRegister(uint32_t handle, uint32_t address, uint32_t value);
int BISS_GetEdsRegister(uint32_t handle, uint32_t address, uint32_t* value);

// Configuration and register files (built with the file formats). A null file name counts as "".
// The connection's communication parameters, labels, frame parameters and content labels to
// an XML configuration file, replaced as a whole; and back, all or nothing.
int BISS_SaveDLLConfig(uint32_t handle, const char* file);
int BISS_LoadDLLConfig(uint32_t handle, const char* file);
// The low bytes of data[0..count-1], at address on, as an Intel HEX file (I32HEX, 16 bytes a
// record), replaced as a whole; and back into data[0..count-1], 0 where the file holds no byte.
int BISS_SaveRegister(uint32_t handle, const char* file, uint32_t address, uint32_t count, const uint32_t* data);
int BISS_LoadRegister(uint32_t handle, const char* file, uint32_t address, uint32_t count, uint32_t* data);

// Frame series and the frame store. The value of a slave in a frame is its lowest 64 bits, its
// Gray range converted (frame parameters 9 and 10), split into a high and a low word; every
// stored frame reports the status 251. Counter and status outputs may be null.
//
// A burst of count frames (automatic frames at the rate of communication parameter 6) replaces
// the store; slave 0 of frame i into element i of each array. Lost frames (the adapter's frame
// counters span more than count) give 19 with the arrays filled; a bad CRC gives 15 with
// nothing written.
int BISS_ReadSCDFrames(uint32_t handle, uint32_t count, uint32_t* highWords, uint32_t* lowWords, uint32_t* counters,
                       uint32_t* statuses);
// Stored frame sampleIndex: slave i of the configured slaves into element i.
int BISS_GetSCDFrame(uint32_t handle, uint32_t sampleIndex, uint32_t* highWords, uint32_t* lowWords,
                     uint32_t* counter, uint32_t* status);
// One slave in each of the first count stored frames; a slave not configured writes nothing.
int BISS_GetSCDFrameEx(uint32_t handle, uint32_t count, uint32_t slave, uint32_t* highWords, uint32_t* lowWords,
                       uint32_t* counters, uint32_t* statuses);

// The contents of a slave's data (BISS_SetScdContentParams gives their bit lengths), the first
// in the highest bits. In stored frame 0, content i into element i (low 32 bits, or 64 bits
// split; highWords may be null); and one content over the first sampleCount stored frames.
int BISS_GetScdContent(uint32_t handle, uint32_t slave, uint32_t* values);
int BISS_GetScdContentEx(uint32_t handle, uint32_t slave, uint32_t* highWords, uint32_t* lowWords);
int BISS_GetScdFrameContent(uint32_t handle, uint32_t sampleCount, uint32_t slave, uint32_t contentIndex,
                            uint32_t* values);

// Labels of a slave (0..7) and texts of a content (channel 0..7, content 0..65535); a null text
// is skipped. The getters copy the whole stored text and its terminator: these buffers have no
// length, so the caller gives room for the longest text it set, or that a slave profile or
// configuration file may have set.
int BISS_SetSlaveLabel(uint32_t handle, uint32_t slave, const char* manufacturerLabel, const char* slaveLabel,
                       const char* thirdLabel);
int BISS_GetSlaveLabel(uint32_t handle, uint32_t slave, char* manufacturerLabel, char* slaveLabel, char* thirdLabel);
int BISS_SetScdContentLabels(uint32_t handle, uint32_t channel, uint32_t contentIndex, const char* label,
                             const char* secondText);
int BISS_GetScdContentLabels(uint32_t handle, uint32_t channel, uint32_t contentIndex, char* label, char* secondText);
// params: flag (stored as 0 or 1), bit length, value count, fourth value. A value count of 0
// with a bit length reads as 2^bit length, 0xFFFFFFFF from 32 bits on.
int BISS_SetScdContentParams(uint32_t handle, uint32_t channel, uint32_t contentIndex, const uint32_t* params);
int BISS_GetScdContentParams(uint32_t handle, uint32_t channel, uint32_t contentIndex, uint32_t* params);

}  // extern "C"

// ---- slave registers, commands, CRC and the EDS between slave and image ----
extern "C" {

// regProtocol 0 (control communication) or 1 (BiSS-B), slave 0..7, address 0..127. data holds
// one byte per word (the low 8 bits); count gives the bytes to write and receives those written.
int BISS_WriteSlaveRegister(uint32_t handle, uint32_t regProtocol, uint32_t slave, uint32_t address, uint32_t* count,
                            const uint32_t* data);
// count gives the bytes wanted and receives those read; data receives one byte per word, at most
// the count wanted.
int BISS_ReadSlaveRegister(uint32_t handle, uint32_t regProtocol, uint32_t slave, uint32_t address, uint32_t* count,
                           uint32_t* data);
// Command 0..3 to the slaves of slaveMask (0..255).
int BISS_SendCommand(uint32_t handle, uint32_t slaveMask, uint32_t command);
// CRC of the low bytes of count data words, the first the most significant, without final
// exclusive-or: its low 16 bits into result. The polynomial includes its top bit.
int BISS_CalculateCRC_Ex(uint32_t handle, uint32_t polynomial, uint32_t startValue, const uint32_t* data,
                         uint32_t count, uint32_t* result);
int BISS_CalculateCRC(uint32_t handle, uint32_t polynomial, const uint32_t* data, uint32_t count, uint32_t* result);

// The slave's EDS into the connection's image; the image into the slave, each byte verified.
int BISS_ReadEdsParams(uint32_t handle, uint32_t slave);
int BISS_WriteEdsParams(uint32_t handle, uint32_t slave);

// Detects the slaves and configures their channels from their EDS (profilePath "" or null) or
// from a slave profile file; the count into result. writeMaster not 0 then writes the
// configuration into the master, else the master keeps the probe configuration.
int BISS_AutoDetection(uint32_t handle, const char* profilePath, uint32_t* result, uint32_t writeMaster);

}  // extern "C"
