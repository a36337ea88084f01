#include "biss/Master.h"

#include "foundation/CommunicationInterfaceException.h"

namespace biss {

bool Master::isSsiWriteTimeoutSupported() { return false; }

void Master::configSsiWriteTimeout(double) { throw exception::NotSupported(); }

unsigned char Master::deactivateDataChannelsOfAllSlaves() { return sendCommand(0, 0); }

unsigned char Master::activateRegisterAndCommandCommunicationOfAllSlaves() { return sendCommand(0, 1); }

unsigned char Master::switchAllBusCouplersToBypass() { return sendCommand(0, 2); }

}  // namespace biss
