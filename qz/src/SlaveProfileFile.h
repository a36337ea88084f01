#pragma once
// Choosing and opening a slave profile file: its full name (name and extension, without the
// folder) chooses the layout, "*profile*.xml" before "*idbiss*.xml".

#include <cstdint>

#include "qz/src/BissErrorEnum.h"
#include "qz/src/SlaveProfileReader.h"

enum class SlaveProfileLayout { eNONE, ePROFILE_ID, eDEVICE_ID };

SlaveProfileLayout slaveProfileLayout(const char* path);

// Reads the file whole (encoding detected from its bytes) and looks the slave up in the layout
// its name chooses: 9 when the file does not exist, else 10 for a name of neither layout, else
// 0 with found set to the reader's result. A file that cannot be read has no lines.
BISS_ErrorEnum eReadSlaveProfile(const char* path, SlaveProfileReader& reader, uint8_t slave,
                                 const uint8_t (&idValues)[8], bool& found);
