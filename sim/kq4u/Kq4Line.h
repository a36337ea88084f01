#pragma once

// What the KQ4 chip model needs of the BiSS line: one frame at a time.

#include <cstddef>
#include <vector>

namespace sim::kq4u {

// CDM of one frame, chosen from the CDS the slaves return in the same frame.
struct CdmChoice {
  bool ifCds0;
  bool ifCds1;
  bool select(bool cds) const { return cds ? ifCds1 : ifCds0; }
};

struct LineFrame {
  bool answered = false;      // a slave sent its start bit (else line time-out)
  bool cds = false;           // the frame's CDS
  std::vector<bool> bits;     // data bits after the CDS, in line order
  double lineDelaySeconds = 0.0;
};

class Kq4Line {
 public:
  virtual ~Kq4Line() = default;
  // Runs one frame: the chip clocks `bitsWanted` data bits after the CDS.
  virtual LineFrame runFrame(CdmChoice cdm, std::size_t bitsWanted) = 0;
};

}  // namespace sim::kq4u
