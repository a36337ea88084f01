#pragma once
// The KQ3 master chip's registers as named fields: the driver never computes an
// address or a mask itself, it names a field and lets it move its own bits.

#include "foundation/ChipParameter.h"

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace biss::master {

class Kq3ParameterMap {
public:
    // One chip field; registers itself in `parameters` (and through its hook in a
    // group map) when it is built.
    class Parameter : public chip::Parameter_dyn<unsigned char, unsigned long long, unsigned char> {
    public:
        using Area = chip::ParameterArea<unsigned char, unsigned char>;

        Parameter(std::string&& label, unsigned int length, std::vector<Area>&& areas);
        Parameter(std::string&& label, unsigned int length, std::vector<Area>&& areas,
                  std::function<void(Parameter*)> hook);
        Parameter(const Parameter&) = delete;
        Parameter& operator=(const Parameter&) = delete;
    };

    // Fields that exist once per data channel or per register-data byte, keyed from 1.
    using Group = std::map<int, const Parameter&>;

    // Every field in definition order.
    static const std::vector<const Parameter*>& parameters;

    static const Group& _scdata;
    static const Group& _rdata;
    static const Group& _act_n_sens;
    static const Group& _ensens;
    static const Group& _sdlen;
    static const Group& _invcrcs;
    static const Group& _senscrcpoly;
    static const Group& _gray;
    static const Group& _svalid;

    static const Parameter& SCDATA1;
    static const Parameter& SCDATA2;
    static const Parameter& SCDATA3;
    static const Parameter& IDS;
    static const Parameter& RDATA1;
    static const Parameter& RDATA2;
    static const Parameter& RDATA3;
    static const Parameter& RDATA4;
    static const Parameter& RDATA5;
    static const Parameter& RDATA6;
    static const Parameter& RDATA7;
    static const Parameter& RDATA8;
    static const Parameter& RDATA9;
    static const Parameter& RDATA10;
    static const Parameter& RDATA11;
    static const Parameter& RDATA12;
    static const Parameter& RDATA13;
    static const Parameter& RDATA14;
    static const Parameter& RDATA15;
    static const Parameter& RDATA16;
    static const Parameter& RDATA17;
    static const Parameter& RDATA18;
    static const Parameter& RDATA19;
    static const Parameter& RDATA20;
    static const Parameter& RDATA21;
    static const Parameter& RDATA22;
    static const Parameter& RDATA23;
    static const Parameter& RDATA24;
    static const Parameter& RDATA25;
    static const Parameter& RDATA26;
    static const Parameter& RDATA27;
    static const Parameter& RDATA28;
    static const Parameter& RDATA29;
    static const Parameter& RDATA30;
    static const Parameter& RDATA31;
    static const Parameter& RDATA32;
    static const Parameter& ACTnSENS1;
    static const Parameter& ENSENS1;
    static const Parameter& SDLEN1;
    static const Parameter& INVCRCS1;
    static const Parameter& SENSCRCPOLY1;
    static const Parameter& GRAY1;
    static const Parameter& ACTnSENS2;
    static const Parameter& ENSENS2;
    static const Parameter& SDLEN2;
    static const Parameter& INVCRCS2;
    static const Parameter& SENSCRCPOLY2;
    static const Parameter& GRAY2;
    static const Parameter& ACTnSENS3;
    static const Parameter& ENSENS3;
    static const Parameter& SDLEN3;
    static const Parameter& INVCRCS3;
    static const Parameter& SENSCRCPOLY3;
    static const Parameter& GRAY3;
    static const Parameter& WNR;
    static const Parameter& REGADR;
    static const Parameter& REGNUM;
    static const Parameter& REGVERS;
    static const Parameter& SLAVEID;
    static const Parameter& FREQR;
    static const Parameter& FREQS;
    static const Parameter& FREQAGS;
    static const Parameter& REVISION;
    static const Parameter& VERSION;
    static const Parameter& SELSSI1;
    static const Parameter& BISSMOD1;
    static const Parameter& nERR;
    static const Parameter& nWDERR;
    static const Parameter& nSENSERR;
    static const Parameter& nREGERR;
    static const Parameter& REGEND;
    static const Parameter& EOT;
    static const Parameter& SVALID3;
    static const Parameter& SVALID2;
    static const Parameter& SVALID1;
    static const Parameter& CDMTIMEOUT;
    static const Parameter& REG;
    static const Parameter& REGBYTES;
    static const Parameter& BREAK;
    static const Parameter& UCREADSENS;
    static const Parameter& SWRAMBANK;
    static const Parameter& INIT;
    static const Parameter& REGCMD;
    static const Parameter& GETSENS0;
    static const Parameter& GETSENS1;
    static const Parameter& AGS;
    static const Parameter& MAVS;
    static const Parameter& MAFS;
    static const Parameter& IDDQ;
    static const Parameter& IFTEST;
    static const Parameter& CLKENI;
    static const Parameter& REG1;
    static const Parameter& SL1;
};

// The hook that files a field under `index` in `group`; an index already taken keeps its field.
std::function<void(Kq3ParameterMap::Parameter*)> add_to(std::map<int, const Kq3ParameterMap::Parameter&>* group,
                                                       int index);

// "LABEL: len = N(a,b,...)" with the register address of every area in decimal.
std::ostream& operator<<(std::ostream& out, const Kq3ParameterMap::Parameter& parameter);

}  // namespace biss::master
