#pragma once
// What a master driver offers to run control communication frame by frame.

#include <tuple>

namespace biss {

class PackageBasedMultiCycleDataI {
public:
    // One frame whose CDM is cdmIfCds0 when the frame's CDS is 0 and cdmIfCds1 when it is 1;
    // the CDS is kept for getLastCDS. The pair (0, 1) is never passed.
    virtual void sendCDSDependentedCDM(bool cdmIfCds0, bool cdmIfCds1) = 0;
    // The CDS of the newest frame run by sendCDSDependentedCDM.
    virtual bool getLastCDS() = 0;
    // One reduced BiSS frame that carries only the CDM; no CDS comes back.
    virtual void sendReducedFrameCDM(bool cdm) = 0;
    // n frames, frame k with pair k in the sense of sendCDSDependentedCDM; no CDS returned.
    virtual void sendCDMBurst(std::tuple<bool, bool>* pairs, unsigned int n) = 0;
    // n frames with the plain CDMs cdm[0..n-1] (0 or 1 per byte), each frame's CDS stored as
    // 0 or 1 in cds[k]; returns the number of CDS values stored (a driver that cannot run
    // the whole burst raises instead).
    virtual unsigned int sendCdsIndependentCDMBurst(const unsigned char* cdm, unsigned char* cds,
                                                    unsigned int n) = 0;

protected:
    PackageBasedMultiCycleDataI() = default;
    PackageBasedMultiCycleDataI(const PackageBasedMultiCycleDataI&) = default;
    PackageBasedMultiCycleDataI& operator=(const PackageBasedMultiCycleDataI&) = default;
    ~PackageBasedMultiCycleDataI() = default;
};

}  // namespace biss
