/*
 * Turns one compile-time table of register positions into field objects that live as long as the
 * program, and hands them out by name, by group and as a list. Initialisation runs from top to
 * bottom: the empty list and maps first, then makeFields builds each row into `fields`, where a
 * constructor files its own address in the list and, if the row names a group, a hook files it in
 * that map. The public static references only alias these objects. List, maps and references all
 * point into `fields`, so a field must keep the address it was built at.
 */
#include "biss/master/Kq3ParameterMap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace biss::master {

namespace {

// Built before the fields below, which file themselves into these as they are made.
std::vector<const Kq3ParameterMap::Parameter*> allFields;

namespace groups {
// The group maps have to stand above fieldTable, which takes their addresses, and above `fields`,
// whose construction fills them. Moved below `fields`, a map would be used before its own
// constructor had run.
Kq3ParameterMap::Group scdata;
// Key k is the field at address 0x7F + k, so key 1 is 0x80 and key 32 is 0x9F.
Kq3ParameterMap::Group rdata;
Kq3ParameterMap::Group act_n_sens;
Kq3ParameterMap::Group ensens;
Kq3ParameterMap::Group sdlen;
Kq3ParameterMap::Group invcrcs;
Kq3ParameterMap::Group senscrcpoly;
Kq3ParameterMap::Group gray;
// The table lists these as 3, 2, 1, but the map sorts by key, so a walk through the group yields
// 1, 2, 3 while the list of all fields keeps the table's order.
Kq3ParameterMap::Group svalid;
}  // namespace groups

// A run of neighbouring bits inside one 8-bit register, both ends included. Bits count from 0 at
// the least significant end, so firstBit is never below lastBit and the run is firstBit - lastBit
// + 1 bits wide: {0xC0, 5, 0} covers six bits.
struct RegisterBits {
    std::uint8_t address;
    std::uint8_t firstBit;  // most significant bit of the area
    std::uint8_t lastBit;
};

// One row of the chip's field table: value bits firstValueBit..lastValueBit laid,
// most significant first, onto the register areas in their order.
struct FieldRow {
    // The key for indexOf and the name the field prints. It has to be unique, because the lookup
    // stops at the first match and a second row of the same name could not be reached by it.
    std::string_view label;
    // Number of bits stored, equal to firstValueBit - lastValueBit + 1 and to the summed widths of
    // the register areas. Nothing here checks that the three agree, so a new row must be counted
    // by hand.
    unsigned int length;
    unsigned int firstValueBit;
    // Not always 0: the SENSCRCPOLY rows end at value bit 1, so bit 0 of the value has no place in
    // the register.
    unsigned int lastValueBit;
    // How many entries of `areas` are real. The rest are zero-filled and would look like bit 0 of
    // register 0x00, which is a genuine address here, so the count is the one thing that tells
    // them apart.
    std::size_t areaCount;
    // Eight entries are enough for a 64-bit value spread over whole registers, the widest field in
    // the table.
    std::array<RegisterBits, 8> areas;
    // Null for a field that belongs to no group; makeField then installs no hook and the key is
    // not looked at.
    Kq3ParameterMap::Group* group;
    int key;
};

// The size is written out and must follow the number of rows. Too many rows fail to compile, but
// too few would leave zero-filled rows at the end, and makeFields would build nameless fields of
// length 0 from them. In the SCDATA rows the highest address comes first because value bits are
// laid out from the top: 0x07 takes bits 63 to 56 of SCDATA1 and 0x00 takes bits 7 to 0.
constexpr std::array<FieldRow, 93> fieldTable{{
    {"SCDATA1",      64, 63, 0, 8, {{{0x07, 7, 0}, {0x06, 7, 0}, {0x05, 7, 0}, {0x04, 7, 0}, {0x03, 7, 0}, {0x02, 7, 0}, {0x01, 7, 0}, {0x00, 7, 0}}}, &groups::scdata, 1},
    {"SCDATA2",      64, 63, 0, 8, {{{0x0F, 7, 0}, {0x0E, 7, 0}, {0x0D, 7, 0}, {0x0C, 7, 0}, {0x0B, 7, 0}, {0x0A, 7, 0}, {0x09, 7, 0}, {0x08, 7, 0}}}, &groups::scdata, 2},
    {"SCDATA3",      64, 63, 0, 8, {{{0x17, 7, 0}, {0x16, 7, 0}, {0x15, 7, 0}, {0x14, 7, 0}, {0x13, 7, 0}, {0x12, 7, 0}, {0x11, 7, 0}, {0x10, 7, 0}}}, &groups::scdata, 3},
    {"IDS",           8,  7, 0, 1, {{{0x80, 7, 0}}}, nullptr, 0},
    {"RDATA1",        8,  7, 0, 1, {{{0x80, 7, 0}}}, &groups::rdata, 1},
    {"RDATA2",        8,  7, 0, 1, {{{0x81, 7, 0}}}, &groups::rdata, 2},
    {"RDATA3",        8,  7, 0, 1, {{{0x82, 7, 0}}}, &groups::rdata, 3},
    {"RDATA4",        8,  7, 0, 1, {{{0x83, 7, 0}}}, &groups::rdata, 4},
    {"RDATA5",        8,  7, 0, 1, {{{0x84, 7, 0}}}, &groups::rdata, 5},
    {"RDATA6",        8,  7, 0, 1, {{{0x85, 7, 0}}}, &groups::rdata, 6},
    {"RDATA7",        8,  7, 0, 1, {{{0x86, 7, 0}}}, &groups::rdata, 7},
    {"RDATA8",        8,  7, 0, 1, {{{0x87, 7, 0}}}, &groups::rdata, 8},
    {"RDATA9",        8,  7, 0, 1, {{{0x88, 7, 0}}}, &groups::rdata, 9},
    {"RDATA10",       8,  7, 0, 1, {{{0x89, 7, 0}}}, &groups::rdata, 10},
    {"RDATA11",       8,  7, 0, 1, {{{0x8A, 7, 0}}}, &groups::rdata, 11},
    {"RDATA12",       8,  7, 0, 1, {{{0x8B, 7, 0}}}, &groups::rdata, 12},
    {"RDATA13",       8,  7, 0, 1, {{{0x8C, 7, 0}}}, &groups::rdata, 13},
    {"RDATA14",       8,  7, 0, 1, {{{0x8D, 7, 0}}}, &groups::rdata, 14},
    {"RDATA15",       8,  7, 0, 1, {{{0x8E, 7, 0}}}, &groups::rdata, 15},
    {"RDATA16",       8,  7, 0, 1, {{{0x8F, 7, 0}}}, &groups::rdata, 16},
    {"RDATA17",       8,  7, 0, 1, {{{0x90, 7, 0}}}, &groups::rdata, 17},
    {"RDATA18",       8,  7, 0, 1, {{{0x91, 7, 0}}}, &groups::rdata, 18},
    {"RDATA19",       8,  7, 0, 1, {{{0x92, 7, 0}}}, &groups::rdata, 19},
    {"RDATA20",       8,  7, 0, 1, {{{0x93, 7, 0}}}, &groups::rdata, 20},
    {"RDATA21",       8,  7, 0, 1, {{{0x94, 7, 0}}}, &groups::rdata, 21},
    {"RDATA22",       8,  7, 0, 1, {{{0x95, 7, 0}}}, &groups::rdata, 22},
    {"RDATA23",       8,  7, 0, 1, {{{0x96, 7, 0}}}, &groups::rdata, 23},
    {"RDATA24",       8,  7, 0, 1, {{{0x97, 7, 0}}}, &groups::rdata, 24},
    {"RDATA25",       8,  7, 0, 1, {{{0x98, 7, 0}}}, &groups::rdata, 25},
    {"RDATA26",       8,  7, 0, 1, {{{0x99, 7, 0}}}, &groups::rdata, 26},
    {"RDATA27",       8,  7, 0, 1, {{{0x9A, 7, 0}}}, &groups::rdata, 27},
    {"RDATA28",       8,  7, 0, 1, {{{0x9B, 7, 0}}}, &groups::rdata, 28},
    {"RDATA29",       8,  7, 0, 1, {{{0x9C, 7, 0}}}, &groups::rdata, 29},
    {"RDATA30",       8,  7, 0, 1, {{{0x9D, 7, 0}}}, &groups::rdata, 30},
    {"RDATA31",       8,  7, 0, 1, {{{0x9E, 7, 0}}}, &groups::rdata, 31},
    {"RDATA32",       8,  7, 0, 1, {{{0x9F, 7, 0}}}, &groups::rdata, 32},
    {"ACTnSENS1",     1,  0, 0, 1, {{{0xC0, 7, 7}}}, &groups::act_n_sens, 1},
    {"ENSENS1",       1,  0, 0, 1, {{{0xC0, 6, 6}}}, &groups::ensens, 1},
    {"SDLEN1",        6,  5, 0, 1, {{{0xC0, 5, 0}}}, &groups::sdlen, 1},
    {"INVCRCS1",      1,  0, 0, 1, {{{0xC1, 7, 7}}}, &groups::invcrcs, 1},
    {"SENSCRCPOLY1",  7,  7, 1, 1, {{{0xC1, 6, 0}}}, &groups::senscrcpoly, 1},
    {"GRAY1",         1,  0, 0, 1, {{{0xC2, 7, 7}}}, &groups::gray, 1},
    {"ACTnSENS2",     1,  0, 0, 1, {{{0xC4, 7, 7}}}, &groups::act_n_sens, 2},
    {"ENSENS2",       1,  0, 0, 1, {{{0xC4, 6, 6}}}, &groups::ensens, 2},
    {"SDLEN2",        6,  5, 0, 1, {{{0xC4, 5, 0}}}, &groups::sdlen, 2},
    {"INVCRCS2",      1,  0, 0, 1, {{{0xC5, 7, 7}}}, &groups::invcrcs, 2},
    {"SENSCRCPOLY2",  7,  7, 1, 1, {{{0xC5, 6, 0}}}, &groups::senscrcpoly, 2},
    {"GRAY2",         1,  0, 0, 1, {{{0xC6, 7, 7}}}, &groups::gray, 2},
    {"ACTnSENS3",     1,  0, 0, 1, {{{0xC8, 7, 7}}}, &groups::act_n_sens, 3},
    {"ENSENS3",       1,  0, 0, 1, {{{0xC8, 6, 6}}}, &groups::ensens, 3},
    {"SDLEN3",        6,  5, 0, 1, {{{0xC8, 5, 0}}}, &groups::sdlen, 3},
    {"INVCRCS3",      1,  0, 0, 1, {{{0xC9, 7, 7}}}, &groups::invcrcs, 3},
    {"SENSCRCPOLY3",  7,  7, 1, 1, {{{0xC9, 6, 0}}}, &groups::senscrcpoly, 3},
    {"GRAY3",         1,  0, 0, 1, {{{0xCA, 7, 7}}}, &groups::gray, 3},
    {"WNR",           1,  0, 0, 1, {{{0xE2, 7, 7}}}, nullptr, 0},
    {"REGADR",        7,  6, 0, 1, {{{0xE2, 6, 0}}}, nullptr, 0},
    {"REGNUM",        5,  4, 0, 1, {{{0xE3, 4, 0}}}, nullptr, 0},
    {"REGVERS",       1,  0, 0, 1, {{{0xE5, 6, 6}}}, nullptr, 0},
    {"SLAVEID",       3,  2, 0, 1, {{{0xE5, 5, 3}}}, nullptr, 0},
    {"FREQR",         3,  2, 0, 1, {{{0xE6, 7, 5}}}, nullptr, 0},
    {"FREQS",         5,  4, 0, 1, {{{0xE6, 4, 0}}}, nullptr, 0},
    {"FREQAGS",       8,  7, 0, 1, {{{0xE8, 7, 0}}}, nullptr, 0},
    {"REVISION",      8,  7, 0, 1, {{{0xEA, 7, 0}}}, nullptr, 0},
    {"VERSION",       8,  7, 0, 1, {{{0xEB, 7, 0}}}, nullptr, 0},
    {"SELSSI1",       1,  0, 0, 1, {{{0xED, 1, 1}}}, nullptr, 0},
    {"BISSMOD1",      1,  0, 0, 1, {{{0xED, 0, 0}}}, nullptr, 0},
    {"nERR",          1,  0, 0, 1, {{{0xF0, 7, 7}}}, nullptr, 0},
    {"nWDERR",        1,  0, 0, 1, {{{0xF0, 6, 6}}}, nullptr, 0},
    {"nSENSERR",      1,  0, 0, 1, {{{0xF0, 4, 4}}}, nullptr, 0},
    {"nREGERR",       1,  0, 0, 1, {{{0xF0, 3, 3}}}, nullptr, 0},
    {"REGEND",        1,  0, 0, 1, {{{0xF0, 2, 2}}}, nullptr, 0},
    {"EOT",           1,  0, 0, 1, {{{0xF0, 0, 0}}}, nullptr, 0},
    {"SVALID3",       1,  0, 0, 1, {{{0xF1, 5, 5}}}, &groups::svalid, 3},
    {"SVALID2",       1,  0, 0, 1, {{{0xF1, 3, 3}}}, &groups::svalid, 2},
    {"SVALID1",       1,  0, 0, 1, {{{0xF1, 1, 1}}}, &groups::svalid, 1},
    {"CDMTIMEOUT",    1,  0, 0, 1, {{{0xF3, 7, 7}}}, nullptr, 0},
    {"REG",           1,  0, 0, 1, {{{0xF3, 6, 6}}}, nullptr, 0},
    {"REGBYTES",      5,  4, 0, 1, {{{0xF3, 4, 0}}}, nullptr, 0},
    {"BREAK",         1,  0, 0, 1, {{{0xF4, 7, 7}}}, nullptr, 0},
    {"UCREADSENS",    1,  0, 0, 1, {{{0xF4, 6, 6}}}, nullptr, 0},
    {"SWRAMBANK",     1,  0, 0, 1, {{{0xF4, 5, 5}}}, nullptr, 0},
    {"INIT",          1,  0, 0, 1, {{{0xF4, 4, 4}}}, nullptr, 0},
    {"REGCMD",        1,  0, 0, 1, {{{0xF4, 3, 3}}}, nullptr, 0},
    {"GETSENS0",      1,  0, 0, 1, {{{0xF4, 2, 2}}}, nullptr, 0},
    {"GETSENS1",      1,  0, 0, 1, {{{0xF4, 1, 1}}}, nullptr, 0},
    {"AGS",           1,  0, 0, 1, {{{0xF4, 0, 0}}}, nullptr, 0},
    {"MAVS",          1,  0, 0, 1, {{{0xF5, 5, 5}}}, nullptr, 0},
    {"MAFS",          1,  0, 0, 1, {{{0xF5, 4, 4}}}, nullptr, 0},
    {"IDDQ",          1,  0, 0, 1, {{{0xF5, 2, 2}}}, nullptr, 0},
    {"IFTEST",        1,  0, 0, 1, {{{0xF5, 1, 1}}}, nullptr, 0},
    {"CLKENI",        1,  0, 0, 1, {{{0xF5, 0, 0}}}, nullptr, 0},
    {"REG1",          1,  0, 0, 1, {{{0xF8, 1, 1}}}, nullptr, 0},
    {"SL1",           1,  0, 0, 1, {{{0xF8, 0, 0}}}, nullptr, 0},
}};

// Linear search by exact label, giving the row number that is also the position in `fields`:
// "SCDATA1" gives 0, "IDS" gives 3 and "RDATA1" gives 4. Since the whole label must match, "REG"
// does not stop at "REGADR" or "REG1".
constexpr std::size_t indexOf(std::string_view label) {
    for (std::size_t i = 0; i < fieldTable.size(); ++i) {
        if (fieldTable[i].label == label) {
            return i;
        }
    }
    // When the call is a template argument, as it is for the references below, reaching this throw
    // makes the expression non-constant, so a misspelt label stops the build instead of failing at
    // run time.
    throw std::out_of_range("no KQ3 field of that name");
}

// Forces the index to be found at compile time.
template <std::size_t I>
constexpr std::size_t at = I;

// Converts the fixed-size row into the nested vectors the field constructor takes. The result
// holds exactly one Area, because a row has a single unbroken range of value bits, however many
// registers that range is spread over.
std::vector<Kq3ParameterMap::Parameter::Area> areasOf(const FieldRow& row) {
    Kq3ParameterMap::Parameter::Area area{};
    area.firstValueBit = row.firstValueBit;
    area.lastValueBit = row.lastValueBit;
    // Stops at areaCount to leave out the zero-filled padding, and keeps the row's order, which
    // decides which register receives the top value bits.
    for (std::size_t i = 0; i < row.areaCount; ++i) {
        area.registerAreas.push_back({row.areas[i].address, row.areas[i].firstBit, row.areas[i].lastBit});
    }
    // The braces make a one-element vector; `area` is the element, not the vector's contents.
    return {area};
}

// Builds one field from its row. Both returns hand back an unnamed temporary, which C++17
// constructs directly in the caller's storage. That is required twice over: Parameter cannot be
// copied, and its constructor records `this`, which has to be the final address.
Kq3ParameterMap::Parameter makeField(const FieldRow& row) {
    if (row.group == nullptr) {
        return Kq3ParameterMap::Parameter(std::string(row.label), row.length, areasOf(row));
    }
    // The hook is made here but runs at the end of the constructor, when the field is complete.
    return Kq3ParameterMap::Parameter(std::string(row.label), row.length, areasOf(row),
                                      add_to(row.group, row.key));
}

// Expands to one makeField call per row index, so element i of the result belongs to row i. The
// order of the braces is also the order in which the constructors append to allFields, which makes
// position i the same in the table, in `fields` and in the list.
template <std::size_t... I>
std::array<Kq3ParameterMap::Parameter, sizeof...(I)> makeFields(std::index_sequence<I...>) {
    // Braced initialisation builds the fields strictly in table order, in place.
    return {{makeField(fieldTable[I])...}};
}

// The one owner of the field objects. Filling it has the side effect of filling allFields and the
// group maps, so it must stay after them. Code running in another file's static initialisers
// cannot count on it being built yet, as the language sets no order between files.
const std::array<Kq3ParameterMap::Parameter, fieldTable.size()> fields =
    makeFields(std::make_index_sequence<fieldTable.size()>{});

}  // namespace

// Files the field in the list of all fields. An object built elsewhere with this constructor would
// be listed too and nothing here takes it out again, so a Parameter should live as long as the
// program.
Kq3ParameterMap::Parameter::Parameter(std::string&& label, unsigned int length, std::vector<Area>&& areas)
    : chip::Parameter_dyn<unsigned char, unsigned long long, unsigned char>(std::move(label), length,
                                                                           std::move(areas)) {
    // Stores the address, not a copy, which is why the copy operations are deleted in the class.
    allFields.push_back(this);
}

// Delegates to the constructor above, so the field is already in allFields when the hook sees it
// and a grouped field is listed exactly once.
Kq3ParameterMap::Parameter::Parameter(std::string&& label, unsigned int length, std::vector<Area>&& areas,
                                      std::function<void(Parameter*)> hook)
    : Parameter(std::move(label), length, std::move(areas)) {
    // An empty std::function would throw std::bad_function_call here; makeField avoids that by
    // choosing the other constructor for fields without a group.
    hook(this);
}

// Only prepares the filing; the map changes when the returned function is called with a field. The
// group is captured as a plain pointer, so it must be non-null and still exist at that moment.
std::function<void(Kq3ParameterMap::Parameter*)> add_to(std::map<int, const Kq3ParameterMap::Parameter&>* group,
                                                       int index) {
    // The map's values are references, so this binds to the field itself and makes no copy. For
    // the same reason operator[] cannot be used on a Group; look fields up with at() or find().
    return [group, index](Kq3ParameterMap::Parameter* field) { group->emplace(index, *field); };
}

// For SDLEN1, six bits in register 0xC0, this prints "SDLEN1: len = 6(192)".
std::ostream& operator<<(std::ostream& out, const Kq3ParameterMap::Parameter& parameter) {
    // Decimal whatever the stream's base, and the stream's flags left as they are.
    return out << parameter.getLabel() << ": len = " << std::to_string(parameter.bitLength)
               << chip::registerAddressList(parameter);
}

// An alias for the private list, which gives readers the fields in table order without letting
// them change it.
const std::vector<const Kq3ParameterMap::Parameter*>& Kq3ParameterMap::parameters = allFields;

// The group references work the same way: each is a read-only alias of a map above, not a
// snapshot, so binding it copies nothing.
const Kq3ParameterMap::Group& Kq3ParameterMap::_scdata = groups::scdata;
const Kq3ParameterMap::Group& Kq3ParameterMap::_rdata = groups::rdata;
const Kq3ParameterMap::Group& Kq3ParameterMap::_act_n_sens = groups::act_n_sens;
const Kq3ParameterMap::Group& Kq3ParameterMap::_ensens = groups::ensens;
const Kq3ParameterMap::Group& Kq3ParameterMap::_sdlen = groups::sdlen;
const Kq3ParameterMap::Group& Kq3ParameterMap::_invcrcs = groups::invcrcs;
const Kq3ParameterMap::Group& Kq3ParameterMap::_senscrcpoly = groups::senscrcpoly;
const Kq3ParameterMap::Group& Kq3ParameterMap::_gray = groups::gray;
const Kq3ParameterMap::Group& Kq3ParameterMap::_svalid = groups::svalid;

// From here on each name is tied to its table row through a compile-time lookup. The compiler
// rejects an unknown label, but it accepts a label that belongs to another row, so keep the member
// name and the string identical.
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SCDATA1 = fields[at<indexOf("SCDATA1")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SCDATA2 = fields[at<indexOf("SCDATA2")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SCDATA3 = fields[at<indexOf("SCDATA3")>];
// Covers register 0x80, the same eight bits as RDATA1, so setting one of the two sets the other.
const Kq3ParameterMap::Parameter& Kq3ParameterMap::IDS = fields[at<indexOf("IDS")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA1 = fields[at<indexOf("RDATA1")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA2 = fields[at<indexOf("RDATA2")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA3 = fields[at<indexOf("RDATA3")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA4 = fields[at<indexOf("RDATA4")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA5 = fields[at<indexOf("RDATA5")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA6 = fields[at<indexOf("RDATA6")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA7 = fields[at<indexOf("RDATA7")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA8 = fields[at<indexOf("RDATA8")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA9 = fields[at<indexOf("RDATA9")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA10 = fields[at<indexOf("RDATA10")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA11 = fields[at<indexOf("RDATA11")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA12 = fields[at<indexOf("RDATA12")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA13 = fields[at<indexOf("RDATA13")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA14 = fields[at<indexOf("RDATA14")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA15 = fields[at<indexOf("RDATA15")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA16 = fields[at<indexOf("RDATA16")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA17 = fields[at<indexOf("RDATA17")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA18 = fields[at<indexOf("RDATA18")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA19 = fields[at<indexOf("RDATA19")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA20 = fields[at<indexOf("RDATA20")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA21 = fields[at<indexOf("RDATA21")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA22 = fields[at<indexOf("RDATA22")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA23 = fields[at<indexOf("RDATA23")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA24 = fields[at<indexOf("RDATA24")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA25 = fields[at<indexOf("RDATA25")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA26 = fields[at<indexOf("RDATA26")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA27 = fields[at<indexOf("RDATA27")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA28 = fields[at<indexOf("RDATA28")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA29 = fields[at<indexOf("RDATA29")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA30 = fields[at<indexOf("RDATA30")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA31 = fields[at<indexOf("RDATA31")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::RDATA32 = fields[at<indexOf("RDATA32")>];
// The three channels have the same layout four addresses apart: channel n starts at 0xC0 + 4 * (n
// - 1), so channel 3 starts at 0xC8. In that first register bit 7 is ACTnSENS, bit 6 is ENSENS and
// bits 5 to 0 are SDLEN.
const Kq3ParameterMap::Parameter& Kq3ParameterMap::ACTnSENS1 = fields[at<indexOf("ACTnSENS1")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::ENSENS1 = fields[at<indexOf("ENSENS1")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SDLEN1 = fields[at<indexOf("SDLEN1")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::INVCRCS1 = fields[at<indexOf("INVCRCS1")>];
// Value bits 7 to 1 go into register bits 6 to 0, so the value is given with its lowest bit but
// stored without it: 0x43 appears in the register as 0x21. Bit 7 of the same register is INVCRCS.
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SENSCRCPOLY1 = fields[at<indexOf("SENSCRCPOLY1")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::GRAY1 = fields[at<indexOf("GRAY1")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::ACTnSENS2 = fields[at<indexOf("ACTnSENS2")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::ENSENS2 = fields[at<indexOf("ENSENS2")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SDLEN2 = fields[at<indexOf("SDLEN2")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::INVCRCS2 = fields[at<indexOf("INVCRCS2")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SENSCRCPOLY2 = fields[at<indexOf("SENSCRCPOLY2")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::GRAY2 = fields[at<indexOf("GRAY2")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::ACTnSENS3 = fields[at<indexOf("ACTnSENS3")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::ENSENS3 = fields[at<indexOf("ENSENS3")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SDLEN3 = fields[at<indexOf("SDLEN3")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::INVCRCS3 = fields[at<indexOf("INVCRCS3")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SENSCRCPOLY3 = fields[at<indexOf("SENSCRCPOLY3")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::GRAY3 = fields[at<indexOf("GRAY3")>];
// Shares register 0xE2 with REGADR: WNR 1 and REGADR 0x12 together make 0x92.
const Kq3ParameterMap::Parameter& Kq3ParameterMap::WNR = fields[at<indexOf("WNR")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::REGADR = fields[at<indexOf("REGADR")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::REGNUM = fields[at<indexOf("REGNUM")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::REGVERS = fields[at<indexOf("REGVERS")>];
// Sits in the middle of register 0xE5, in bits 5 to 3, so the value 5 is stored as 0x28.
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SLAVEID = fields[at<indexOf("SLAVEID")>];
// The upper three bits of 0xE6, above the five of FREQS: FREQR 2 with FREQS 9 makes 0x49.
const Kq3ParameterMap::Parameter& Kq3ParameterMap::FREQR = fields[at<indexOf("FREQR")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::FREQS = fields[at<indexOf("FREQS")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::FREQAGS = fields[at<indexOf("FREQAGS")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::REVISION = fields[at<indexOf("REVISION")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::VERSION = fields[at<indexOf("VERSION")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SELSSI1 = fields[at<indexOf("SELSSI1")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::BISSMOD1 = fields[at<indexOf("BISSMOD1")>];
// First of the fields in register 0xF0. Bits 5 and 1 of that register have no field in the table.
const Kq3ParameterMap::Parameter& Kq3ParameterMap::nERR = fields[at<indexOf("nERR")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::nWDERR = fields[at<indexOf("nWDERR")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::nSENSERR = fields[at<indexOf("nSENSERR")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::nREGERR = fields[at<indexOf("nREGERR")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::REGEND = fields[at<indexOf("REGEND")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::EOT = fields[at<indexOf("EOT")>];
// The SVALID bits lie on every second position of 0xF1: channel k is at bit 2k - 1, so channels 1,
// 2 and 3 are at bits 1, 3 and 5.
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SVALID3 = fields[at<indexOf("SVALID3")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SVALID2 = fields[at<indexOf("SVALID2")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SVALID1 = fields[at<indexOf("SVALID1")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::CDMTIMEOUT = fields[at<indexOf("CDMTIMEOUT")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::REG = fields[at<indexOf("REG")>];
// Five bits wide, so it ranges from 0 to 31, and it shares 0xF3 with CDMTIMEOUT and REG.
const Kq3ParameterMap::Parameter& Kq3ParameterMap::REGBYTES = fields[at<indexOf("REGBYTES")>];
// The eight one-bit fields from here to AGS fill register 0xF4 completely, from BREAK as 0x80 down
// to AGS as 0x01; INIT is 0x10.
const Kq3ParameterMap::Parameter& Kq3ParameterMap::BREAK = fields[at<indexOf("BREAK")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::UCREADSENS = fields[at<indexOf("UCREADSENS")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SWRAMBANK = fields[at<indexOf("SWRAMBANK")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::INIT = fields[at<indexOf("INIT")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::REGCMD = fields[at<indexOf("REGCMD")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::GETSENS0 = fields[at<indexOf("GETSENS0")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::GETSENS1 = fields[at<indexOf("GETSENS1")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::AGS = fields[at<indexOf("AGS")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::MAVS = fields[at<indexOf("MAVS")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::MAFS = fields[at<indexOf("MAFS")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::IDDQ = fields[at<indexOf("IDDQ")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::IFTEST = fields[at<indexOf("IFTEST")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::CLKENI = fields[at<indexOf("CLKENI")>];
// Not to be confused with REG: this one is bit 1 of 0xF8, while REG is bit 6 of 0xF3.
const Kq3ParameterMap::Parameter& Kq3ParameterMap::REG1 = fields[at<indexOf("REG1")>];
const Kq3ParameterMap::Parameter& Kq3ParameterMap::SL1 = fields[at<indexOf("SL1")>];

}  // namespace biss::master
