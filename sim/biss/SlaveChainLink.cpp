#include "sim/biss/SlaveChainLink.h"

#include "foundation/CommunicationInterfaceException.h"

namespace biss_sim {

SlaveChainLink::SlaveChainLink(SlaveChain& chain_, bool record_) : chain(&chain_), record(record_) {}

bool SlaveChainLink::runFrame(bool cdmIfCds0, bool cdmIfCds1) {
    if (!cdmIfCds0 && cdmIfCds1) {
        throw biss::exception::CommunicationFailed("Control communication: CDS dependent CDM mode not supported");
    }
    const bool cds = chain->runControlFrame(cdmIfCds0, cdmIfCds1);
    ++frames;
    if (record) {
        frameRecords.push_back({cds ? cdmIfCds1 : cdmIfCds0, cds});
    }
    return cds;
}

void SlaveChainLink::recordCall(Call call, unsigned int n) {
    if (record) {
        callRecords.push_back({call, n});
    }
}

void SlaveChainLink::sendCDSDependentedCDM(bool cdmIfCds0, bool cdmIfCds1) {
    recordCall(Call::dependent, 1);
    lastCds = runFrame(cdmIfCds0, cdmIfCds1);
}

void SlaveChainLink::sendReducedFrameCDM(bool cdm) {
    recordCall(Call::reduced, 1);
    runFrame(cdm, cdm);
}

void SlaveChainLink::sendCDMBurst(std::tuple<bool, bool>* pairs, unsigned int n) {
    recordCall(Call::burst, n);
    for (unsigned int k = 0; k < n; ++k) {
        runFrame(std::get<0>(pairs[k]), std::get<1>(pairs[k]));
    }
}

unsigned int SlaveChainLink::sendCdsIndependentCDMBurst(const unsigned char* cdm, unsigned char* cds,
                                                        unsigned int n) {
    recordCall(Call::independentBurst, n);
    for (unsigned int k = 0; k < n; ++k) {
        const bool bit = cdm[k] != 0;
        cds[k] = runFrame(bit, bit) ? 1 : 0;
    }
    return n;
}

std::vector<int> SlaveChainLink::cdmsFrom(size_t first) const {
    std::vector<int> out;
    for (size_t i = first; i < frameRecords.size(); ++i) {
        out.push_back(frameRecords[i].cdm ? 1 : 0);
    }
    return out;
}

void SlaveChainLink::clearLogs() {
    frameRecords.clear();
    callRecords.clear();
}

}  // namespace biss_sim
