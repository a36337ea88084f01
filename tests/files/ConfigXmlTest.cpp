// The "BiSS-Configuration" file: its literal layout, a full round trip through a fresh
// connection, loads that change all or nothing, and independent readers of what we write.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "biss/connection/BISS_2WQ_interface.h"
#include "files/ConfigXml.h"
#include "foundation/HexString.h"
#include "tests/biss/connection/ConnectionFixture.h"
#include "tests/files/CommandOutput.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/TempFolder.h"

namespace {

using connection_test::ConnectionTest;
using connection_test::core;
using connection_test::handleOf;
using connection_test::Snapshot;
using connection_test::status;

// Saves a connection's configuration as XML, loads it back and checks the bytes, the restored
// values and the refusals. Tests reach the code two ways: BISS_SaveDLLConfig and
// BISS_LoadDLLConfig work on files and answer with a code whose details status() reads, while
// saveConfigToXmlString and loadConfigFromXmlString work on text in memory. Labels and contents
// are set straight on the handle through mutableHandle, numeric parameters through the C
// functions. Short documents are built from lists in which a value's position is its parameter id
// and a Datachannel's position is its slave. Snapshots around a load show whether the connection
// changed.
biss_2wq::BissHandle& mutableHandle(uint32_t handle) { return core().handles.getPointer(static_cast<int>(handle))->bissHandle; }

// Communication parameter 4 is 4, 6 is 124, all others 0; slave 0 has both labels and one
// content of 12 bits labelled MT.
const char* const kWorkedExample = R"xml(<?xml version="1.0" encoding="ISO-8859-1"?>
<!DOCTYPE BiSS-Configuration SYSTEM "bisscfg.dtd">
<BiSS-Configuration Version="1.0">
    <BISS_ComParamEnum>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x04</Value>
        <Value>0x00</Value>
        <Value>0x7C</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
        <Value>0x00</Value>
    </BISS_ComParamEnum>
    <Datachannel>
        <SlaveLabel>Sensor A</SlaveLabel>
        <ManufacturerLabel>Maker B</ManufacturerLabel>
        <BISS_FrameParamEnum>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x01</Value>
            <Value>0x01</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x01</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
        </BISS_FrameParamEnum>
        <ContentLabel Len="12">MT</ContentLabel>
    </Datachannel>
    <Datachannel>
        <SlaveLabel></SlaveLabel>
        <ManufacturerLabel></ManufacturerLabel>
        <BISS_FrameParamEnum>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x01</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
        </BISS_FrameParamEnum>
    </Datachannel>
    <Datachannel>
        <SlaveLabel></SlaveLabel>
        <ManufacturerLabel></ManufacturerLabel>
        <BISS_FrameParamEnum>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x01</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
        </BISS_FrameParamEnum>
    </Datachannel>
    <Datachannel>
        <SlaveLabel></SlaveLabel>
        <ManufacturerLabel></ManufacturerLabel>
        <BISS_FrameParamEnum>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x01</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
        </BISS_FrameParamEnum>
    </Datachannel>
    <Datachannel>
        <SlaveLabel></SlaveLabel>
        <ManufacturerLabel></ManufacturerLabel>
        <BISS_FrameParamEnum>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x01</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
        </BISS_FrameParamEnum>
    </Datachannel>
    <Datachannel>
        <SlaveLabel></SlaveLabel>
        <ManufacturerLabel></ManufacturerLabel>
        <BISS_FrameParamEnum>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x01</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
        </BISS_FrameParamEnum>
    </Datachannel>
    <Datachannel>
        <SlaveLabel></SlaveLabel>
        <ManufacturerLabel></ManufacturerLabel>
        <BISS_FrameParamEnum>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x01</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
        </BISS_FrameParamEnum>
    </Datachannel>
    <Datachannel>
        <SlaveLabel></SlaveLabel>
        <ManufacturerLabel></ManufacturerLabel>
        <BISS_FrameParamEnum>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x01</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
            <Value>0x00</Value>
        </BISS_FrameParamEnum>
    </Datachannel>
</BiSS-Configuration>
)xml";

// Position decides meaning, so callers pad with leading entries to reach an id: {"0x00", "0x00",
// "0x01"} gives ids 0, 1 and 2. An empty list gives an empty string.
std::string valuesText(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values) {
        text += "<Value>" + value + "</Value>";
    }
    return text;
}

// A document of the given communication values and Datachannel bodies.
std::string document(const std::string& comValues, const std::vector<std::string>& channels) {
    // The parts go in unescaped and unchecked, which lets the refusal cases slip in elements such
    // as "<Value/>" or leave out required ones. There is no XML declaration or DOCTYPE, so these
    // loads also show that neither is required.
    std::string text = "<BiSS-Configuration Version=\"1.0\"><BISS_ComParamEnum>" + comValues + "</BISS_ComParamEnum>";
    for (const std::string& channel : channels) {
        text += "<Datachannel>" + channel + "</Datachannel>";
    }
    return text + "</BiSS-Configuration>";
}

// With an empty list the element is still written, just without values. The loader refuses a
// Datachannel that lacks the element, so tests that only care about labels or contents pass {}
// here.
std::string frameValues(const std::vector<std::string>& values) {
    return "<BISS_FrameParamEnum>" + valuesText(values) + "</BISS_FrameParamEnum>";
}

uint32_t comParam(uint32_t handle, uint32_t id) {
    // A start value unlike those the tests expect, so a getter that reports 0 without writing its
    // result fails the caller's comparison.
    uint32_t value = 0xDEAD;
    EXPECT_EQ(BISS_GetComParam(handle, id, &value), 0);
    return value;
}

uint32_t frameParam(uint32_t handle, uint32_t slave, uint32_t type) {
    uint32_t value = 0xDEAD;
    EXPECT_EQ(BISS_GetFrameParam(handle, slave, type, &value), 0);
    return value;
}

// The writable ids and a value each accepts, 0xFFFFFFFF wherever any value is.
struct ComValue {
    uint32_t id;
    uint32_t value;
};
// Ids run from 0 to 23. Left out are 0, 1, 13, 14 and 20, whose values in a file must not be taken
// over; the read-only checks below list the same ids and have to stay in step with this table.
constexpr ComValue kComValues[] = {
    {2, 2},           {3, 1},           {4, 31},          {5, 7},           {6, 0xFF},        {7, 7},
    {8, 0x7F},        {9, 1},           {10, 0xAB},       {11, 0xFFFFFFFF}, {12, 0xFFFFFFFF}, {15, 0xFFFFFFFF},
    {16, 3},          {17, 0xFE},       {18, 0xFFFFFFFF}, {19, 0xFFFFFFFF}, {21, 0xFFFFFFFF}, {22, 0xFFFFFFFF},
    {23, 0xFFFFFFFF},
};
// Types 4 and 5 are missing here and in configureFully, so the round trip makes no statement about
// them. A type added to one list belongs in the other too.
constexpr uint32_t kCarriedFrameTypes[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11};

// Every label byte the file format can carry as text, entities included.
std::string awkwardLabel(uint32_t slave) {
    // Holds the five characters XML has entities for, then the slave number, so that no two slaves
    // share a label and a mix-up between channels shows.
    std::string label = "a&b<c>d\"e'f " + std::to_string(slave) + " ";
    // Sixteen bytes per slave: slave 0 gets 0x80 to 0x8F, slave 7 gets 0xF0 to 0xFF. Over the
    // eight slaves each byte from 0x80 up occurs once, and a slave above 7 would run past one
    // byte.
    for (int byte = 0x80 + static_cast<int>(slave) * 16; byte < 0x90 + static_cast<int>(slave) * 16; ++byte) {
        label.push_back(static_cast<char>(byte));
    }
    return label;
}

// All eight slaves configured differently, with every writable communication parameter changed.
void configureFully(uint32_t handle) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // with a partly configured connection and may report further failures.
    for (const ComValue& c : kComValues) {
        ASSERT_EQ(BISS_SetComParam(handle, c.id, c.value), 0) << c.id;
    }
    biss_2wq::BissHandle& h = mutableHandle(handle);
    for (uint32_t slave = 0; slave < 8; ++slave) {
        // Pairs of type and value. Most values depend on the slave so that swapped channels show,
        // and types 2 and 8 are opposites: slave 0 has 0 and 1, slave 1 has 1 and 0. Type 3 sets
        // the number of contents and must be set before contents[2] is touched below.
        const uint32_t frame[][2] = {{0, 24 + slave},      {1, 0x43 + slave}, {2, slave % 2},       {3, 3},
                                     {7, 0x1234 + slave},  {8, 1 - slave % 2}, {9, 20 + slave},     {10, slave},
                                     {6, 0x55},            {11, 0xFFFFFFFF}};
        for (const auto& [type, value] : frame) {
            ASSERT_EQ(BISS_SetFrameParam(handle, slave, type, value), 0) << slave << " " << type;
        }
        h.slaveInfoOf(slave).slaveLabel = awkwardLabel(slave);
        h.slaveInfoOf(slave).manufacturerLabel = "Maker " + std::to_string(slave);
        std::vector<biss::DataChannelContent>& contents = h.dataChannelOf(slave).contents;
        contents[0].label = "MT";
        // Lengths run from 12 for slave 0 to 19 for slave 7. contents[1] is left as it is, so a
        // content not set here lies between the first and the last.
        contents[0].bitLength = 12 + slave;
        // Slave 0 ends in a blank content of length 0, the others in a labelled one with the
        // largest 32-bit length, so both kinds of last entry go through the round trip.
        contents[2].label = slave == 0 ? "" : "ST";
        contents[2].bitLength = slave == 0 ? 0 : 0xFFFFFFFF;
    }
}

// Adds two helpers to the connection fixture and keeps no state of its own; connections come from
// the inherited openConnection.
class ConfigFileTest : public ConnectionTest {
protected:
    // Gives the text without touching the file system, for comparison with what BISS_SaveDLLConfig
    // puts on disk.
    std::string save(uint32_t handle) { return biss_lib::saveConfigToXmlString(handleOf(handle)); }

    // The load's code and details; the connection must be as before when it fails.
    connection_test::StatusSeen loadRefused(uint32_t handle, const std::string& text) {
        // The folder object must outlive the load, as the path points into it.
        const qzx_test::TempFolder folder;
        const std::string path = folder.file("config.xml");
        qzx_test::writeFile(path, text);
        // Taken right before the load, so that any difference afterwards is the load's doing.
        // Callers can therefore use one connection for many refused texts in a row.
        const Snapshot before = Snapshot::of(handle);
        EXPECT_NE(BISS_LoadDLLConfig(handle, path.c_str()), 0) << text;
        // Read before the second snapshot, so that what is returned belongs to the load and not to
        // a later call.
        const connection_test::StatusSeen seen = status();
        EXPECT_TRUE(Snapshot::of(handle) == before) << text;
        return seen;
    }
};

// Pins the exact layout, indentation and line ends included; a change to the writer that is
// harmless to XML readers still fails here.
TEST_F(ConfigFileTest, WorkedExampleByteForByte) {
    const uint32_t handle = openConnection();
    // The example has 0x00 at positions 5 and 16, so both are set to 0. Its 0x04 at position 4 and
    // 0x7C at position 6 are not set here and have to come from openConnection.
    ASSERT_EQ(BISS_SetComParam(handle, 5, 0), 0);
    ASSERT_EQ(BISS_SetComParam(handle, 16, 0), 0);
    // Gives slave 0 one content, the fourth frame value 0x01 in the example, before contents[0] is
    // filled in.
    ASSERT_EQ(BISS_SetFrameParam(handle, 0, 3, 1), 0);
    biss_2wq::BissHandle& h = mutableHandle(handle);
    h.slaveInfoOf(0).slaveLabel = "Sensor A";
    h.slaveInfoOf(0).manufacturerLabel = "Maker B";
    h.dataChannelOf(0).contents[0].label = "MT";
    h.dataChannelOf(0).contents[0].bitLength = 12;

    const std::string text = save(handle);
    EXPECT_EQ(text, kWorkedExample);

    const qzx_test::TempFolder folder;
    const std::string path = folder.file("example.xml");
    ASSERT_EQ(BISS_SaveDLLConfig(handle, path.c_str()), 0);
    // The file must hold the same bytes as the in-memory text, with nothing added or converted on
    // the way to disk.
    EXPECT_EQ(qzx_test::readFile(path), kWorkedExample);
    // Error output is folded in and echo adds the exit status, so "0\n" means both success and
    // silence. The --nonet option keeps xmllint off the network; without --valid it checks that
    // the file is well formed, not that it follows the DTD.
    EXPECT_EQ(qzx_test::outputOf("xmllint --noout --nonet " + qzx_test::quotedPath(path) + " 2>&1; echo $?"), "0\n");
}

TEST_F(ConfigFileTest, ValuesAreHexWithAtLeastTwoDigits) {
    const uint32_t handle = openConnection();
    // 1000 is 0x3E8, three digits: numbers are padded to two digits, as in 0x00, but not to an
    // even count such as 0x03E8. Parameter 11 covers the longest case, eight digits.
    ASSERT_EQ(BISS_SetComParam(handle, 12, 1000), 0);
    ASSERT_EQ(BISS_SetComParam(handle, 11, 0xFFFFFFFF), 0);
    const std::string text = save(handle);
    EXPECT_NE(text.find("<Value>0x3E8</Value>"), std::string::npos);
    EXPECT_NE(text.find("<Value>0xFFFFFFFF</Value>"), std::string::npos);

    // Reading the text into a second connection shows that the loader takes three and eight digits
    // as well as two.
    const uint32_t fresh = openConnection();
    biss_lib::loadConfigFromXmlString(text, mutableHandle(fresh));
    EXPECT_EQ(comParam(fresh, 12), 1000u);
    EXPECT_EQ(comParam(fresh, 11), 0xFFFFFFFFu);
}

TEST_F(ConfigFileTest, SavedFileRestoresAFreshConnection) {
    const uint32_t handle = openConnection();
    configureFully(handle);
    const qzx_test::TempFolder folder;
    const std::string path = folder.file("full.xml");
    ASSERT_EQ(BISS_SaveDLLConfig(handle, path.c_str()), 0);

    const uint32_t fresh = openConnection();
    // Taken before the load, since the read-only parameters are compared with what this connection
    // had and not with those of the saved one.
    const Snapshot freshBefore = Snapshot::of(fresh);
    ASSERT_EQ(BISS_LoadDLLConfig(fresh, path.c_str()), 0) << status().details;

    for (const ComValue& c : kComValues) {
        EXPECT_EQ(comParam(fresh, c.id), c.value) << c.id;
    }
    // The file carries values at these positions too, because the list is positional, but loading
    // must pass over them.
    for (const uint32_t readOnly : {0u, 1u, 13u, 14u}) {
        EXPECT_EQ(comParam(fresh, readOnly), freshBefore.comParams[readOnly]);
    }
    // Parameter 20 is not copied from the file, yet it does change: with eight configured slaves
    // loaded it reads 8. That is why it is checked apart from the read-only ones.
    EXPECT_EQ(comParam(fresh, 20), 8u);
    const biss_2wq::BissHandle& original = handleOf(handle);
    const biss_2wq::BissHandle& loaded = handleOf(fresh);
    for (uint32_t slave = 0; slave < 8; ++slave) {
        for (const uint32_t type : kCarriedFrameTypes) {
            // Compared with what the saved connection reports rather than with the numbers passed
            // in configureFully, so the test holds even where a getter gives a value in another
            // form.
            EXPECT_EQ(frameParam(fresh, slave, type), frameParam(handle, slave, type)) << slave << " " << type;
        }
        EXPECT_EQ(loaded.getSlaveInfos()[slave].slaveLabel, awkwardLabel(slave));
        EXPECT_EQ(loaded.getSlaveInfos()[slave].manufacturerLabel, "Maker " + std::to_string(slave));
        const auto& want = original.getDataChannels()[slave].contents;
        const auto& got = loaded.getDataChannels()[slave].contents;
        // The count travels as frame type 3, which is 3 for each slave here. The assertion stops
        // the test before the loop if the number of contents is wrong.
        ASSERT_EQ(got.size(), 3u);
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].label, want[k].label) << slave << " " << k;
            EXPECT_EQ(got[k].bitLength, want[k].bitLength) << slave << " " << k;
        }
    }
    // What the loaded connection writes is what was loaded.
    EXPECT_EQ(save(fresh), qzx_test::readFile(path));
}

TEST_F(ConfigFileTest, IndependentReadersAcceptWhatWeWrite) {
    const qzx_test::TempFolder folder;
    const uint32_t handle = openConnection();
    // Saved before configureFully runs on the same connection, so this file shows the settings of
    // a newly opened one; swapping the steps would give two full files.
    const std::string plain = folder.file("plain.xml");
    ASSERT_EQ(BISS_SaveDLLConfig(handle, plain.c_str()), 0);
    configureFully(handle);
    const std::string full = folder.file("full.xml");
    ASSERT_EQ(BISS_SaveDLLConfig(handle, full.c_str()), 0);

    // The script uses single quotes only, because the shell gets it inside double quotes.
    // ElementTree gives None as the text of an empty element, hence the "or ''", and encoding as
    // latin-1 turns the characters back into the single bytes of the label.
    const std::string counter =
        "import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "print(r.tag, r.get('Version'), len(r.findall('BISS_ComParamEnum/Value')), len(r.findall('Datachannel')), "
        "len(r.findall('Datachannel/BISS_FrameParamEnum/Value')), "
        "(r.find('Datachannel/SlaveLabel').text or '').encode('latin-1').hex())";
    for (const std::string& path : {plain, full}) {
        EXPECT_EQ(qzx_test::outputOf("xmllint --noout --nonet " + qzx_test::quotedPath(path) + " 2>&1; echo $?"), "0\n");
        const std::string seen =
            qzx_test::outputOf("/usr/bin/python3 -c \"" + counter + "\" " + qzx_test::quotedPath(path) + " 2>&1");
        // Stays empty for the plain file. Python's print still puts a space before an empty last
        // argument, so the expected line then ends in "96 " and a line break.
        std::string label;
        if (path == full) {
            for (const char c : awkwardLabel(0)) {
                // Lowercase digits, to match Python's hex(). The cast keeps bytes from 0x80 up
                // from being widened as negative numbers where char is signed.
                label += qarn::to_hex_string(static_cast<uint8_t>(c), 2, "0123456789abcdef");
            }
        }
        // 24 communication values, 8 channels, and 8 times 12 = 96 frame values, whether or not
        // the slaves are configured.
        EXPECT_EQ(seen, "BiSS-Configuration 1.0 24 8 96 " + label + "\n") << path;
    }
}

TEST_F(ConfigFileTest, ReadOnlyValuesAreIgnored) {
    const uint32_t handle = openConnection();
    // 0x55 is the marker that must not turn up in a read-only parameter. The positions overwritten
    // below get other values, since one refused value fails the whole load: position 4, for
    // example, does not even accept 0x10.
    std::vector<std::string> values(24, "0x55");
    values[4] = "0x04";
    values[5] = "0x02";
    values[6] = "0x7C";
    values[16] = "0x7C";
    values[17] = "0x00";
    values[2] = values[3] = values[7] = values[9] = "0x01";
    const Snapshot before = Snapshot::of(handle);
    // Without any Datachannel parameter 20 also keeps its value, so it can be checked together
    // with the read-only ones.
    biss_lib::loadConfigFromXmlString(document(valuesText(values), {}), mutableHandle(handle));
    for (const uint32_t readOnly : {0u, 1u, 13u, 14u, 20u}) {
        EXPECT_EQ(comParam(handle, readOnly), before.comParams[readOnly]) << readOnly;
    }
    // Proof that the file was applied at all; a load that did nothing would pass the loop above.
    // Position 23 is the last, so the list was read to its end.
    EXPECT_EQ(comParam(handle, 8), 0x55u);
    EXPECT_EQ(comParam(handle, 23), 0x55u);
}

TEST_F(ConfigFileTest, SparseFilesLoad) {
    const uint32_t handle = openConnection();
    biss_2wq::BissHandle& h = mutableHandle(handle);
    // Old texts on slave 1 make it visible that a channel without label elements clears the labels
    // instead of leaving them.
    h.slaveInfoOf(1).slaveLabel = "old";
    h.slaveInfoOf(1).manufacturerLabel = "old maker";

    // Only the root and an empty list: nothing changes.
    const Snapshot before = Snapshot::of(handle);
    // Neither the Version attribute nor a Datachannel is needed, but the empty list is: a file
    // without BISS_ComParamEnum is refused.
    biss_lib::loadConfigFromXmlString(
        "<?xml version=\"1.0\"?><BiSS-Configuration><BISS_ComParamEnum/></BiSS-Configuration>", h);
    EXPECT_TRUE(Snapshot::of(handle) == before);

    // No labels give empty ones; a content without text keeps its length; contents past the
    // file's keep what they held after the content count.
    biss_lib::loadConfigFromXmlString(
        document("", {frameValues({}),
                      frameValues({"0x10", "0x00", "0x00", "0x03"}) + "<ContentLabel Len=\"12\"/><ContentLabel Len=\"7\">x</ContentLabel>"}),
        h);
    EXPECT_EQ(h.getSlaveInfos()[1].slaveLabel, "");
    EXPECT_EQ(h.getSlaveInfos()[1].manufacturerLabel, "");
    const auto& contents = h.getDataChannels()[1].contents;
    // Three contents although the file has two ContentLabel elements: the number comes from the
    // fourth frame value, 0x03.
    ASSERT_EQ(contents.size(), 3u);
    EXPECT_EQ(contents[0].bitLength, 12u);
    EXPECT_EQ(contents[0].label, "");
    EXPECT_EQ(contents[1].bitLength, 7u);
    EXPECT_EQ(contents[1].label, "x");
    EXPECT_EQ(contents[2].bitLength, 0u);
    EXPECT_EQ(frameParam(handle, 1, 0), 0x10u);
    // The file has two Datachannels but parameter 20 reads 1, so it does not simply count the
    // elements.
    EXPECT_EQ(comParam(handle, 20), 1u);
}

TEST_F(ConfigFileTest, NumberTexts) {
    struct Case {
        const char* value;
        uint32_t expected;
    };
    // After the two prefix characters: blanks and a sign, digits up to the first other
    // character, unsigned 32-bit saturating.
    const Case cases[] = {
        {"0x1F", 0x1F},       {"0X1f", 0x1F},         {"0x", 0},          {"0x  7", 7},
        {"0x+10", 0x10},      {"0x-5", 0},            {"0x12G4", 0x12},   {"0xZZ", 0},
        {"0x7FFFFFFF", 0x7FFFFFFF},                   {"0x80000000", 0x80000000},
        {"0xFFFFFFFF", 0xFFFFFFFF},                   {"0x123456789AB", 0xFFFFFFFF},
        {"ab12", 0x12},
    };
    const uint32_t handle = openConnection();
    // One connection serves all cases. Each text that should give 0 follows one that gave
    // something else ("0x" comes after 0x1F, "0xZZ" after 0x12), so a value left unwritten would
    // show.
    for (const Case& c : cases) {
        // Thirteen entries make position 12 the last. Parameter 12 takes any 32-bit value, so what
        // is read back is the parsed number and no range check gets in the way.
        std::vector<std::string> values(13, "0x00");
        values[4] = "0x04";
        values[12] = c.value;
        biss_lib::loadConfigFromXmlString(document(valuesText(values), {}), mutableHandle(handle));
        // The first two characters are dropped without being looked at, so "ab12" gives 0x12.
        // "0x12G4" stops at the G and also gives 0x12, and "0x123456789AB" does not fit and gives
        // 0xFFFFFFFF.
        EXPECT_EQ(comParam(handle, 12), c.expected) << c.value;
    }
    // Len is decimal and has no prefix to drop. " +12abc" skips the blank, takes the sign and
    // stops at the a, giving 12; a negative number gives 0, and 99999999999 ends at the 32-bit
    // maximum.
    const Case lengths[] = {{"12", 12}, {" +12abc", 12}, {"", 0}, {"-3", 0}, {"4294967295", 0xFFFFFFFF}, {"99999999999", 0xFFFFFFFF}};
    for (const Case& c : lengths) {
        biss_lib::loadConfigFromXmlString(
            document("", {frameValues({}) + "<ContentLabel Len=\"" + std::string(c.value) + "\">L</ContentLabel>"}),
            mutableHandle(handle));
        // Nothing here sets the number of contents, so the test counts on slave 0 of a new
        // connection having at least one.
        EXPECT_EQ(handleOf(handle).getDataChannels()[0].contents[0].bitLength, c.expected) << c.value;
    }
}

TEST_F(ConfigFileTest, AnEmptyContentBeforeALabelledOneKeepsItsPlace) {
    const uint32_t handle = openConnection();
    // Makes room for four contents, of which only the second gets a label.
    ASSERT_EQ(BISS_SetFrameParam(handle, 2, 3, 4), 0);
    biss_2wq::BissHandle& h = mutableHandle(handle);
    h.dataChannelOf(2).contents[1] = {};
    h.dataChannelOf(2).contents[1].label = "ST";
    h.dataChannelOf(2).contents[1].bitLength = 13;
    const std::string text = save(handle);
    // ContentLabel elements carry no index, so the blank first content must be written for ST to
    // stay second. The closing Datachannel tag follows at once: the two blank contents after ST
    // are left out.
    EXPECT_NE(text.find("        <ContentLabel Len=\"0\"></ContentLabel>\n        <ContentLabel Len=\"13\">ST</ContentLabel>\n"
                        "    </Datachannel>"),
              std::string::npos)
        << text;

    const uint32_t fresh = openConnection();
    biss_lib::loadConfigFromXmlString(text, mutableHandle(fresh));
    const auto& contents = handleOf(fresh).getDataChannels()[2].contents;
    // Four again, from frame type 3, although only two elements were written.
    ASSERT_EQ(contents.size(), 4u);
    EXPECT_EQ(contents[0].label, "");
    EXPECT_EQ(contents[1].label, "ST");
    EXPECT_EQ(contents[1].bitLength, 13u);
}

TEST_F(ConfigFileTest, RefusedFilesChangeNothing) {
    const uint32_t handle = openConnection();
    // Starts far from the values in the refused texts, so that a single one taken over would
    // differ from the snapshot.
    configureFully(handle);
    // Each bad part comes after valid changes, so that a half load would show.
    const std::string changes = valuesText({"0x00", "0x00", "0x01", "0x00", "0x05"});
    // Put in front of the bad channel in most cases: a loader that applied channels as it read
    // them would already have changed slave 0 when it met the error.
    const std::string goodChannel = "<SlaveLabel>new</SlaveLabel>" + frameValues({"0x30", "0x13"}) +
                                    "<ContentLabel Len=\"3\">n</ContentLabel>";
    // One channel more than the eight slaves.
    const std::vector<std::string> nine(9, goodChannel);
    struct Case {
        std::string text;
        int code;
        std::string details;
    };
    const std::string unhandled = "Unhandled runtime error: ";
    // Missing structure gives code 10 with a text, too many entries give 5, refused frame values
    // give 7, and a refused communication value or an unreadable Value gives 15 with the prefix
    // above. Too many means 5 + 19 + 1 = 25 communication values against 24, 13 frame values
    // against 12, or a ninth channel, even an empty one. "7" holds no number as it is shorter than
    // the two prefix characters, whereas "0x" reads as 0.
    const Case cases[] = {
        {"<BiSS-Configuration><BISS_ComParamEnum>", 10, "Invalid XML file"},
        {"", 10, "Invalid XML file"},
        {"<Other/>", 10, "No <BiSS-Configuration> element in XML file found"},
        {"<BiSS-Configuration><Datachannel/></BiSS-Configuration>", 10, "No <BISS_ComParamEnum> element in XML file found"},
        {document(changes, {goodChannel, "<SlaveLabel>x</SlaveLabel>"}), 10,
         "No <BISS_FrameParamEnum> element in XML file found"},
        {document(changes, {goodChannel, frameValues({}) + "<ContentLabel>MT</ContentLabel>"}), 10,
         "No attribute \"Len\" in XML element <ContentLabel> found"},
        {document(changes + valuesText(std::vector<std::string>(19, "0x00")) + "<Value>0x00</Value>", {}), 5, ""},
        {document(valuesText({"0x00", "0x00", "0x01", "0x00", "0x10"}), {goodChannel}), 15,
         unhandled + "Invalid Value for Config for Configuration."},
        {document(changes + "<Value/>", {goodChannel}), 15, unhandled + "A <Value> element in XML file holds no number"},
        {document(changes + "<Value>7</Value>", {goodChannel}), 15, unhandled + "A <Value> element in XML file holds no number"},
        {document(changes, {goodChannel, frameValues({"1"})}), 15, unhandled + "A <Value> element in XML file holds no number"},
        {document(changes, {goodChannel, frameValues(std::vector<std::string>(13, "0x00"))}), 5, ""},
        {document(changes, {goodChannel, frameValues({"0x00", "0x00", "0x02"})}), 7, ""},
        {document(changes, {goodChannel, frameValues({"0x00", "0x00", "0x00", "0x7FFFFFFF"})}), 7, ""},
        {document(changes, {goodChannel, frameValues({"0x00", "0x00", "0x00", "0x00", "0x00", "0x00", "0x00", "0x00", "0x05"})}), 7, ""},
        {document(changes, nine), 5, ""},
        {document(changes, {goodChannel, goodChannel, goodChannel, goodChannel, goodChannel, goodChannel, goodChannel,
                            goodChannel, "<BISS_FrameParamEnum/>"}),
         5, ""},
    };
    for (const Case& c : cases) {
        const connection_test::StatusSeen seen = loadRefused(handle, c.text);
        EXPECT_EQ(seen.code, c.code) << c.text;
        EXPECT_EQ(seen.details, c.details) << c.text;
    }
    // The same channel applies when nothing in the file is refused.
    ASSERT_EQ(BISS_SetComParam(handle, 4, 4), 0);
    // Without this the refusals could come from the shared parts instead of the one bad part in
    // each case. Eight channels are the most a file may have.
    biss_lib::loadConfigFromXmlString(document(changes, std::vector<std::string>(8, goodChannel)),
                                      mutableHandle(handle));
    EXPECT_EQ(comParam(handle, 4), 5u);
    // Slave 7 is the last, so the channels were applied to the end.
    EXPECT_EQ(handleOf(handle).getSlaveInfos()[7].slaveLabel, "new");
}

TEST_F(ConfigFileTest, FileErrors) {
    const qzx_test::TempFolder folder;
    const uint32_t handle = openConnection();
    // A null path is reported like an empty file name: the message ends after the colon. The
    // details are read after each call, before the next one can replace them.
    EXPECT_EQ(BISS_SaveDLLConfig(handle, nullptr), 10);
    EXPECT_EQ(status().details, "Can't open file: ");
    EXPECT_EQ(BISS_LoadDLLConfig(handle, nullptr), 10);
    EXPECT_EQ(status().details, "Can't open file: ");
    const std::string missing = folder.file("missing.xml");
    EXPECT_EQ(BISS_LoadDLLConfig(handle, missing.c_str()), 10);
    EXPECT_EQ(status().details, "Can't open file: " + missing);
    // The parent folder does not exist, and saving must report that rather than create it.
    const std::string inMissingFolder = folder.file("no/such.xml");
    EXPECT_EQ(BISS_SaveDLLConfig(handle, inMissingFolder.c_str()), 10);
    EXPECT_EQ(status().details, "Can't open file: " + inMissingFolder);
    // None of the failed calls may leave a file or folder behind.
    EXPECT_EQ(folder.entries().size(), 0u);
}

TEST_F(ConfigFileTest, AWriteThatFailsKeepsTheOldFile) {
    const qzx_test::TempFolder folder;
    const std::string path = folder.file("config.xml");
    qzx_test::writeFile(path, "old");
    const uint32_t handle = openConnection();
    // The XML is longer than 512 bytes, so writing starts and then fails. The lambda folds code
    // and message into one number, 0 when both are right, which is checked outside.
    const int result = qzx_test::runWithFileSizeLimit(512, [&] {
        const int code = BISS_SaveDLLConfig(handle, path.c_str());
        return code == 10 && status().details == "Can't write file: " + path ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    // The old content survives only if the new text does not go straight into the existing file.
    EXPECT_EQ(qzx_test::readFile(path), "old");
    // Nothing besides the old file may remain, such as a half-written one under another name.
    EXPECT_EQ(folder.entries(), std::set<std::string>{"config.xml"});
}

TEST_F(ConfigFileTest, NeverOpenedHandle) {
    const qzx_test::TempFolder folder;
    const std::string path = folder.file("never.xml");
    // A valid file, so that the handle is the only reason for the load to fail.
    qzx_test::writeFile(path, kWorkedExample);
    // The handle is turned down before any file is created, as the last check confirms. The
    // temporary string lives until the call returns, so its c_str() stays valid.
    EXPECT_EQ(BISS_SaveDLLConfig(77, folder.file("other.xml").c_str()), 1);
    EXPECT_EQ(BISS_LoadDLLConfig(77, path.c_str()), 1);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"never.xml"});
}

}  // namespace
