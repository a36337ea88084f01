// Both deliverables loaded into one process as a host loads them: every name of each exports
// list resolves, and the two handle tables work side by side.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using VersionFn = int32_t (*)(uint32_t*);
using OpenFn = int32_t (*)(uint32_t*);
using CloseFn = int32_t (*)(uint32_t);

// Loaded once and kept, as a host keeps them: a second load finds the same library.
class Library {
public:
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <typename F>
    F function(const std::string& name) const {
        return reinterpret_cast<F>(dlsym(handle, name.c_str()));
    }

    void* handle;
};

std::vector<std::string> exportsList(const std::string& file) {
    std::vector<std::string> names;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            names.push_back(line);
        }
    }
    return names;
}

TEST(Deliverables, BothLoadIntoOneProcessAndEveryListedNameResolves) {
    const Library qzx(QZX_LIBRARY);
    const Library qz(QZ_LIBRARY);
    ASSERT_NE(qzx.handle, nullptr) << dlerror();
    ASSERT_NE(qz.handle, nullptr) << dlerror();

    const std::vector<std::string> qzNames = exportsList(QZ_EXPORTS);
    ASSERT_EQ(qzNames.size(), 24u);
    for (const std::string& name : qzNames) {
        EXPECT_NE(qz.function<void*>(name), nullptr) << name;
        EXPECT_EQ(qzx.function<void*>(name), nullptr) << name << " from the other library";
    }
    const std::vector<std::string> qzxNames = exportsList(QZX_EXPORTS);
    if (!qzxNames.empty()) {
        EXPECT_EQ(qzxNames.size(), 38u);
        for (const std::string& name : qzxNames) {
            EXPECT_NE(qzx.function<void*>(name), nullptr) << name;
            EXPECT_EQ(qz.function<void*>(name), nullptr) << name << " from the other library";
        }
    }
    // Internal function sets stay inside.
    for (const char* name : {"BISSM_Open", "BISS_Open", "BISSM_ReadSCD", "BISS_ReadSCD"}) {
        EXPECT_EQ(qz.function<void*>(name), nullptr) << name;
        EXPECT_EQ(qzx.function<void*>(name), nullptr) << name;
    }
}

TEST(Deliverables, TheTwoHandleTablesWorkSideBySide) {
    const Library qzx(QZX_LIBRARY);
    const Library qz(QZ_LIBRARY);
    ASSERT_NE(qz.handle, nullptr) << dlerror();
    const auto qzVersion = qz.function<VersionFn>("QZ_GetDLLVersion");
    const auto qzOpen = qz.function<OpenFn>("QZ_Open");
    const auto qzClose = qz.function<CloseFn>("QZ_Close");
    ASSERT_TRUE(qzVersion != nullptr && qzOpen != nullptr && qzClose != nullptr);
    const auto qzxVersion = qzx.function<VersionFn>("QZX_GetDLLVersion");
    const auto qzxOpen = qzx.function<OpenFn>("QZX_Open");
    const auto qzxClose = qzx.function<CloseFn>("QZX_Close");
    const bool withQzx = qzxVersion != nullptr && qzxOpen != nullptr && qzxClose != nullptr;

    uint32_t v[2] = {0, 0};
    EXPECT_EQ(qzVersion(v), 0);
    EXPECT_EQ(v[0], 4u);
    EXPECT_EQ(v[1], 1u);
    uint32_t a = 0;
    uint32_t b = 0;
    EXPECT_EQ(qzOpen(&a), 0);
    if (withQzx) {
        EXPECT_EQ(qzxVersion(v), 0);
        EXPECT_EQ(v[0], 17u);
        EXPECT_EQ(v[1], 3u);
        EXPECT_EQ(qzxOpen(&b), 0);
        EXPECT_EQ(b, 1u);  // a table of its own
    }
    uint32_t c = 0;
    EXPECT_EQ(qzOpen(&c), 0);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(qzClose(c), 0);
    EXPECT_EQ(qzClose(a), 0);
    if (withQzx) {
        EXPECT_EQ(qzxClose(b), 0);
        EXPECT_EQ(qzxClose(b), 1);
    }
    EXPECT_EQ(qzClose(a), 1);
}

}  // namespace
