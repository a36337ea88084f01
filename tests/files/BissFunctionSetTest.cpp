// The whole BISS_* function set: every function is defined (this program takes the address
// of each), and those without a caller in the device layer refuse a handle never opened.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "biss/connection/BISS_2WQ_interface.h"
#include "tests/biss/connection/ConnectionFixture.h"
#include "tests/platform/TempFolder.h"

namespace {

using AnyFunction = void (*)();

struct NamedFunction {
    const char* name;
    AnyFunction address;
};

template <typename Function>
NamedFunction named(const char* name, Function* function) {
    return {name, reinterpret_cast<AnyFunction>(function)};
}

const std::vector<NamedFunction> allFunctions{
    named("BISS_Open", &BISS_Open),
    named("BISS_Close", &BISS_Close),
    named("BISS_GetLastError", &BISS_GetLastError),
    named("BISS_GetDLLVersion", &BISS_GetDLLVersion),
    named("BISS_SetInterface", &BISS_SetInterface),
    named("BISS_GetInterface", &BISS_GetInterface),
    named("BISS_GetInterfaceInfo", &BISS_GetInterfaceInfo),
    named("BISS_WriteMasterParams", &BISS_WriteMasterParams),
    named("BISS_InitBissComm", &BISS_InitBissComm),
    named("BISS_WriteMasterRegister", &BISS_WriteMasterRegister),
    named("BISS_ReadMasterRegister", &BISS_ReadMasterRegister),
    named("BISS_GetMasterRegister", &BISS_GetMasterRegister),
    named("BISS_SetKq3uPins", &BISS_SetKq3uPins),
    named("BISS_GetKq3uPins", &BISS_GetKq3uPins),
    named("BISS_SetFtdiFreq", &BISS_SetFtdiFreq),
    named("BISS_ReadSCD", &BISS_ReadSCD),
    named("BISS_SaveMasterConfig", &BISS_SaveMasterConfig),
    named("BISS_SetComParam", &BISS_SetComParam),
    named("BISS_GetComParam", &BISS_GetComParam),
    named("BISS_SetFrameParam", &BISS_SetFrameParam),
    named("BISS_GetFrameParam", &BISS_GetFrameParam),
    named("BISS_SetEdsParam", &BISS_SetEdsParam),
    named("BISS_GetEdsParam", &BISS_GetEdsParam),
    named("BISS_SetEdsRegister", &BISS_SetEdsRegister),
    named("BISS_GetEdsRegister", &BISS_GetEdsRegister),
    named("BISS_SaveDLLConfig", &BISS_SaveDLLConfig),
    named("BISS_LoadDLLConfig", &BISS_LoadDLLConfig),
    named("BISS_SaveRegister", &BISS_SaveRegister),
    named("BISS_LoadRegister", &BISS_LoadRegister),
    named("BISS_ReadSCDFrames", &BISS_ReadSCDFrames),
    named("BISS_GetSCDFrame", &BISS_GetSCDFrame),
    named("BISS_GetSCDFrameEx", &BISS_GetSCDFrameEx),
    named("BISS_GetScdContent", &BISS_GetScdContent),
    named("BISS_GetScdContentEx", &BISS_GetScdContentEx),
    named("BISS_GetScdFrameContent", &BISS_GetScdFrameContent),
    named("BISS_SetSlaveLabel", &BISS_SetSlaveLabel),
    named("BISS_GetSlaveLabel", &BISS_GetSlaveLabel),
    named("BISS_SetScdContentLabels", &BISS_SetScdContentLabels),
    named("BISS_GetScdContentLabels", &BISS_GetScdContentLabels),
    named("BISS_SetScdContentParams", &BISS_SetScdContentParams),
    named("BISS_GetScdContentParams", &BISS_GetScdContentParams),
    named("BISS_WriteSlaveRegister", &BISS_WriteSlaveRegister),
    named("BISS_ReadSlaveRegister", &BISS_ReadSlaveRegister),
    named("BISS_SendCommand", &BISS_SendCommand),
    named("BISS_CalculateCRC_Ex", &BISS_CalculateCRC_Ex),
    named("BISS_CalculateCRC", &BISS_CalculateCRC),
    named("BISS_ReadEdsParams", &BISS_ReadEdsParams),
    named("BISS_WriteEdsParams", &BISS_WriteEdsParams),
    named("BISS_AutoDetection", &BISS_AutoDetection),
};

TEST(BissFunctionSet, FortyNineDistinctFunctions) {
    EXPECT_EQ(allFunctions.size(), 49u);
    std::set<std::string> names;
    std::set<AnyFunction> addresses;
    for (const NamedFunction& f : allFunctions) {
        EXPECT_NE(f.address, nullptr) << f.name;
        EXPECT_EQ(std::string(f.name).rfind("BISS_", 0), 0u) << f.name;
        names.insert(f.name);
        addresses.insert(f.address);
    }
    EXPECT_EQ(names.size(), allFunctions.size());
    EXPECT_EQ(addresses.size(), allFunctions.size());
}

constexpr uint32_t canary = 0xC0FFEE11;
constexpr char textCanary = 'x';
constexpr uint32_t neverOpened = 0x4242;

// Caller memory a call might write: all canaries before and after.
struct CallerMemory {
    CallerMemory() {
        words.fill(canary);
        more.fill(canary);
        counters.fill(canary);
        statuses.fill(canary);
        for (auto* text : {&first, &second, &third}) {
            text->fill(textCanary);
        }
        number = static_cast<int32_t>(canary);
        category = static_cast<int32_t>(canary);
    }
    bool intact() const {
        const auto allWords = [](const auto& a) {
            return std::all_of(a.begin(), a.end(), [](uint32_t w) { return w == canary; });
        };
        const auto allText = [](const auto& t) {
            return std::all_of(t.begin(), t.end(), [](char c) { return c == textCanary; });
        };
        return allWords(words) && allWords(more) && allWords(counters) && allWords(statuses) && allText(first) &&
               allText(second) && allText(third);
    }

    std::array<uint32_t, 80> words{};
    std::array<uint32_t, 80> more{};
    std::array<uint32_t, 80> counters{};
    std::array<uint32_t, 80> statuses{};
    std::array<char, 256> first{};
    std::array<char, 256> second{};
    std::array<char, 256> third{};
    int32_t number = 0;
    int32_t category = 0;
};

TEST(BissFunctionSet, TheFurtherFunctionsRefuseAHandleNeverOpened) {
    ASSERT_TRUE(connection_test::core().handles.connections.empty());
    const qzx_test::TempFolder folder;
    const std::string file = folder.file("any.file");
    const std::string hexFile = folder.file("any.hex");
    qzx_test::writeFile(hexFile, ":010000007788\r\n:00000001FF\r\n");

    using Call = std::function<int(CallerMemory&)>;
    const std::vector<std::pair<const char*, Call>> calls{
        {"GetMasterRegister", [](CallerMemory& m) { return BISS_GetMasterRegister(neverOpened, 0xC0, m.words.data()); }},
        {"SetFtdiFreq", [](CallerMemory&) { return BISS_SetFtdiFreq(neverOpened, 5); }},
        {"ReadSCDFrames",
         [](CallerMemory& m) {
             return BISS_ReadSCDFrames(neverOpened, 4, m.words.data(), m.more.data(), m.counters.data(),
                                       m.statuses.data());
         }},
        {"GetSCDFrame",
         [](CallerMemory& m) {
             return BISS_GetSCDFrame(neverOpened, 0, m.words.data(), m.more.data(), m.counters.data(),
                                     m.statuses.data());
         }},
        {"GetSCDFrameEx",
         [](CallerMemory& m) {
             return BISS_GetSCDFrameEx(neverOpened, 4, 0, m.words.data(), m.more.data(), m.counters.data(),
                                       m.statuses.data());
         }},
        {"GetScdContent", [](CallerMemory& m) { return BISS_GetScdContent(neverOpened, 0, m.words.data()); }},
        {"GetScdContentEx",
         [](CallerMemory& m) { return BISS_GetScdContentEx(neverOpened, 0, m.words.data(), m.more.data()); }},
        {"GetScdFrameContent",
         [](CallerMemory& m) { return BISS_GetScdFrameContent(neverOpened, 4, 0, 0, m.words.data()); }},
        {"SetSlaveLabel", [](CallerMemory&) { return BISS_SetSlaveLabel(neverOpened, 0, "m", "s", "t"); }},
        {"GetSlaveLabel",
         [](CallerMemory& m) {
             return BISS_GetSlaveLabel(neverOpened, 0, m.first.data(), m.second.data(), m.third.data());
         }},
        {"SetScdContentLabels", [](CallerMemory&) { return BISS_SetScdContentLabels(neverOpened, 0, 0, "l", "s"); }},
        {"GetScdContentLabels",
         [](CallerMemory& m) { return BISS_GetScdContentLabels(neverOpened, 0, 0, m.first.data(), m.second.data()); }},
        {"SetScdContentParams",
         [](CallerMemory& m) { return BISS_SetScdContentParams(neverOpened, 0, 0, m.words.data()); }},
        {"GetScdContentParams",
         [](CallerMemory& m) { return BISS_GetScdContentParams(neverOpened, 0, 0, m.words.data()); }},
        {"SendCommand", [](CallerMemory&) { return BISS_SendCommand(neverOpened, 1, 0); }},
        {"CalculateCRC_Ex",
         [](CallerMemory& m) { return BISS_CalculateCRC_Ex(neverOpened, 0x43, 0, m.more.data(), 4, m.words.data()); }},
        {"CalculateCRC",
         [](CallerMemory& m) { return BISS_CalculateCRC(neverOpened, 0x43, m.more.data(), 4, m.words.data()); }},
        {"AutoDetection",
         [&file](CallerMemory& m) { return BISS_AutoDetection(neverOpened, file.c_str(), m.words.data(), 1); }},
        {"SaveDLLConfig", [&file](CallerMemory&) { return BISS_SaveDLLConfig(neverOpened, file.c_str()); }},
        {"LoadDLLConfig", [&file](CallerMemory&) { return BISS_LoadDLLConfig(neverOpened, file.c_str()); }},
        {"SaveRegister",
         [&file](CallerMemory& m) { return BISS_SaveRegister(neverOpened, file.c_str(), 0, 4, m.words.data()); }},
        {"LoadRegister",
         [&hexFile](CallerMemory& m) { return BISS_LoadRegister(neverOpened, hexFile.c_str(), 0, 4, m.words.data()); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        CallerMemory memory;
        EXPECT_EQ(call(memory), 1);
        EXPECT_TRUE(memory.intact());
        EXPECT_EQ(connection_test::status().category, 3);
        EXPECT_EQ(folder.entries(), std::set<std::string>{"any.hex"});
    }

    // The last error of that handle: the status of its refusal, with the hint, in 99 bytes.
    CallerMemory memory;
    EXPECT_EQ(BISS_GetLastError(neverOpened, &memory.number, &memory.category, memory.first.data()), 1);
    EXPECT_EQ(memory.number, 1);
    EXPECT_EQ(memory.category, 3);
    EXPECT_STREQ(memory.first.data(), "Use the handle returned by the Open function.");
    EXPECT_EQ(memory.first[BISS_LAST_ERROR_TEXT_SIZE], textCanary);
    EXPECT_EQ(calls.size() + 2, 24u);

    // The version takes no handle at all.
    std::array<uint32_t, 3> version{canary, canary, canary};
    EXPECT_EQ(BISS_GetDLLVersion(version.data()), 0);
    EXPECT_EQ(version, (std::array<uint32_t, 3>{5, 7, canary}));
    EXPECT_TRUE(connection_test::core().handles.connections.empty());
}

}  // namespace
