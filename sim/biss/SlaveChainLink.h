#pragma once
// The slave line model behind biss::PackageBasedMultiCycleDataI: lets the control
// communication emulation run end to end with no master chip. For tests and benchmarks.

#include <cstdint>
#include <tuple>
#include <vector>

#include "biss/PackageBasedMultiCycleDataI.h"
#include "sim/biss/SlaveChain.h"

namespace biss_sim {

class SlaveChainLink : public biss::PackageBasedMultiCycleDataI {
public:
    // How a frame was asked for.
    enum class Call { dependent, reduced, burst, independentBurst };

    struct CallRecord {
        Call call;
        unsigned int frames;
    };

    struct FrameRecord {
        bool cdm;
        bool cds;
    };

    // The chain is borrowed and must outlive the link. With recording on, every frame and
    // every call is kept for inspection.
    explicit SlaveChainLink(SlaveChain& chain, bool record = true);

    // The pair (0, 1) raises biss::exception::CommunicationFailed
    // "Control communication: CDS dependent CDM mode not supported", as the drivers do.
    void sendCDSDependentedCDM(bool cdmIfCds0, bool cdmIfCds1) override;
    bool getLastCDS() override { return lastCds; }
    void sendReducedFrameCDM(bool cdm) override;
    void sendCDMBurst(std::tuple<bool, bool>* pairs, unsigned int n) override;
    unsigned int sendCdsIndependentCDMBurst(const unsigned char* cdm, unsigned char* cds, unsigned int n) override;

    uint64_t frameCount() const { return frames; }
    const std::vector<FrameRecord>& frameLog() const { return frameRecords; }
    const std::vector<CallRecord>& callLog() const { return callRecords; }
    // CDMs of the recorded frames from index first on, as 0/1 values.
    std::vector<int> cdmsFrom(size_t first) const;
    void clearLogs();

private:
    bool runFrame(bool cdmIfCds0, bool cdmIfCds1);
    void recordCall(Call call, unsigned int n);

    SlaveChain* chain;
    bool record;
    bool lastCds = false;
    uint64_t frames = 0;
    std::vector<FrameRecord> frameRecords;
    std::vector<CallRecord> callRecords;
};

}  // namespace biss_sim
