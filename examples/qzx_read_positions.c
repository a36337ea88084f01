/* A host program of libQZX2WQ_interface.so, in plain C over qzx/QZXinterface.h: opens a
 * device, selects the interface, reads the chip's version register and parameters, and prints
 * the sensor's turns and position N times.
 *
 *   qzx_read_positions [--interface 4|5|6] [--count N]
 *   qzx_read_positions --symbols     every export looked up by name in the loaded library
 *
 * Interface 4 is the KQ3U, 5 the KQ4U, 6 the KQ5U. Results go to stdout, failures to stderr
 * with the result code; the exit status is 0 only when every call succeeded.
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qzx/QZXinterface.h"

typedef void (*AnyFunction)(void);

struct ExportEntry {
    const char* name;
    AnyFunction linked;
};

/* The exports as the header declares them, taken by address. */
static const struct ExportEntry kExports[] = {
    {"QZX_Close", (AnyFunction)QZX_Close},
    {"QZX_GetConfig", (AnyFunction)QZX_GetConfig},
    {"QZX_GetDLLVersion", (AnyFunction)QZX_GetDLLVersion},
    {"QZX_GetEdsParam", (AnyFunction)QZX_GetEdsParam},
    {"QZX_GetInterface", (AnyFunction)QZX_GetInterface},
    {"QZX_GetInterfaceInfo", (AnyFunction)QZX_GetInterfaceInfo},
    {"QZX_GetKq3uPins", (AnyFunction)QZX_GetKq3uPins},
    {"QZX_GetParam", (AnyFunction)QZX_GetParam},
    {"QZX_GetRegister", (AnyFunction)QZX_GetRegister},
    {"QZX_Initialize", (AnyFunction)QZX_Initialize},
    {"QZX_LoadParams", (AnyFunction)QZX_LoadParams},
    {"QZX_LoadRegister", (AnyFunction)QZX_LoadRegister},
    {"QZX_Open", (AnyFunction)QZX_Open},
    {"QZX_ReadEdsParams", (AnyFunction)QZX_ReadEdsParams},
    {"QZX_ReadErrorRegister", (AnyFunction)QZX_ReadErrorRegister},
    {"QZX_ReadParams", (AnyFunction)QZX_ReadParams},
    {"QZX_ReadRaw", (AnyFunction)QZX_ReadRaw},
    {"QZX_ReadRegister", (AnyFunction)QZX_ReadRegister},
    {"QZX_ReadSens", (AnyFunction)QZX_ReadSens},
    {"QZX_ReadStatusRegister", (AnyFunction)QZX_ReadStatusRegister},
    {"QZX_ReadVersionRegister", (AnyFunction)QZX_ReadVersionRegister},
    {"QZX_SaveMasterConfig", (AnyFunction)QZX_SaveMasterConfig},
    {"QZX_SaveParams", (AnyFunction)QZX_SaveParams},
    {"QZX_SaveRegister", (AnyFunction)QZX_SaveRegister},
    {"QZX_SetConfig", (AnyFunction)QZX_SetConfig},
    {"QZX_SetEdsParam", (AnyFunction)QZX_SetEdsParam},
    {"QZX_SetInterface", (AnyFunction)QZX_SetInterface},
    {"QZX_SetKq3uPins", (AnyFunction)QZX_SetKq3uPins},
    {"QZX_SetParam", (AnyFunction)QZX_SetParam},
    {"QZX_SetRegister", (AnyFunction)QZX_SetRegister},
    {"QZX_SwitchToBiss", (AnyFunction)QZX_SwitchToBiss},
    {"QZX_UpdateEDS", (AnyFunction)QZX_UpdateEDS},
    {"QZX_WriteCommand", (AnyFunction)QZX_WriteCommand},
    {"QZX_WriteEdsParams", (AnyFunction)QZX_WriteEdsParams},
    {"QZX_WriteEeprom", (AnyFunction)QZX_WriteEeprom},
    {"QZX_WriteParams", (AnyFunction)QZX_WriteParams},
    {"QZX_WriteRegister", (AnyFunction)QZX_WriteRegister},
    {"QZX_WriteRegisterSSI", (AnyFunction)QZX_WriteRegisterSSI},
};
enum { kExportCount = sizeof kExports / sizeof kExports[0] };

/* Chip parameters the program shows: multiturn on and code, resolution, interface bits. */
enum { kParamMultiturn = 23, kParamMultiturnCode = 28, kParamResolution = 30, kParamBiss = 31, kParamVersion = 108 };
/* Configuration values 7 and 8: multiturn and single-turn bits of the frame. */
enum { kCfgTurnBits = 7, kCfgSingleTurnBits = 8 };

static int failed(const char* call, int32_t code) {
    fprintf(stderr, "qzx_read_positions: %s gave %d\n", call, (int)code);
    return 1;
}

/* Every name looked up in the library as a host loads it, and compared with the linked address. */
static int checkSymbols(void) {
    void* library = dlopen("libQZX2WQ_interface.so", RTLD_NOW);
    if (library == NULL) {
        fprintf(stderr, "qzx_read_positions: %s\n", dlerror());
        return 1;
    }
    int found = 0;
    for (int i = 0; i < kExportCount; ++i) {
        void* symbol = dlsym(library, kExports[i].name);
        AnyFunction function = NULL;
        memcpy(&function, &symbol, sizeof function);
        if (symbol == NULL || function != kExports[i].linked) {
            fprintf(stderr, "qzx_read_positions: export %s %s\n", kExports[i].name,
                    symbol == NULL ? "missing" : "is another function");
        } else {
            ++found;
        }
    }
    dlclose(library);
    printf("%d of %d exports resolved by name\n", found, (int)kExportCount);
    return found == kExportCount ? 0 : 1;
}

static int showParameters(uint32_t handle) {
    static const struct {
        uint32_t id;
        const char* label;
    } shown[] = {{kParamMultiturn, "multiturn"},
                 {kParamMultiturnCode, "multiturn code"},
                 {kParamResolution, "resolution"},
                 {kParamBiss, "BiSS mode"}};
    for (size_t i = 0; i < sizeof shown / sizeof shown[0]; ++i) {
        uint32_t value = 0;
        const int32_t code = QZX_GetParam(handle, shown[i].id, &value);
        if (code != QZX_OK) {
            return failed("QZX_GetParam", code);
        }
        printf("parameter %u (%s): %u\n", (unsigned)shown[i].id, shown[i].label, (unsigned)value);
    }
    uint32_t turnBits = 0;
    uint32_t singleTurnBits = 0;
    int32_t code = QZX_GetConfig(handle, kCfgTurnBits, &turnBits);
    if (code == QZX_OK) {
        code = QZX_GetConfig(handle, kCfgSingleTurnBits, &singleTurnBits);
    }
    if (code != QZX_OK) {
        return failed("QZX_GetConfig", code);
    }
    printf("frame: %u multiturn bits, %u single-turn bits\n", (unsigned)turnBits, (unsigned)singleTurnBits);
    return 0;
}

static int readPositions(uint32_t handle, uint32_t interfaceType, unsigned count) {
    int32_t code = QZX_SetInterface(handle, interfaceType, "");
    if (code != QZX_OK) {
        return failed("QZX_SetInterface", code);
    }
    code = QZX_ReadVersionRegister(handle);
    if (code != QZX_OK) {
        return failed("QZX_ReadVersionRegister", code);
    }
    uint32_t version = 0;
    code = QZX_GetParam(handle, kParamVersion, &version);
    if (code != QZX_OK) {
        return failed("QZX_GetParam", code);
    }
    printf("chip version register: 0x%02X\n", (unsigned)version);
    code = QZX_ReadParams(handle);
    if (code != QZX_OK) {
        return failed("QZX_ReadParams", code);
    }
    if (showParameters(handle) != 0) {
        return 1;
    }
    for (unsigned i = 0; i < count; ++i) {
        uint32_t values[QZX_SENS_VALUES] = {0};
        code = QZX_ReadSens(handle, values);
        if (code != QZX_OK) {
            return failed("QZX_ReadSens", code);
        }
        printf("reading %u: turns %u, position %u, status A %u B %u\n", i, (unsigned)values[0], (unsigned)values[1],
               (unsigned)values[3], (unsigned)values[2]);
    }
    return 0;
}

static int parseCount(const char* text, unsigned* value) {
    char* end = NULL;
    const unsigned long parsed = strtoul(text, &end, 10);
    if (end == text || *end != '\0' || parsed > 1000000UL) {
        return 0;
    }
    *value = (unsigned)parsed;
    return 1;
}

int main(int argc, char** argv) {
    unsigned interfaceType = QZX_KQ3U;
    unsigned count = 5;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--symbols") == 0) {
            return checkSymbols();
        }
        if (i + 1 < argc && strcmp(argv[i], "--interface") == 0 && parseCount(argv[i + 1], &interfaceType)) {
            ++i;
        } else if (i + 1 < argc && strcmp(argv[i], "--count") == 0 && parseCount(argv[i + 1], &count)) {
            ++i;
        } else {
            fprintf(stderr, "usage: qzx_read_positions [--interface 4|5|6] [--count N] | --symbols\n");
            return 2;
        }
    }

    uint32_t dllVersion[QZX_DLL_VERSION_WORDS] = {0};
    QZX_GetDLLVersion(dllVersion);
    printf("library version %u.%u\n", (unsigned)dllVersion[1], (unsigned)dllVersion[0]);

    uint32_t handle = 0;
    const int32_t opened = QZX_Open(&handle);
    if (opened != QZX_OK) {
        /* The handle is taken also when the opening fails. */
        if (handle != 0) {
            QZX_Close(handle);
        }
        return failed("QZX_Open", opened);
    }
    printf("device handle %u, interface %u\n", (unsigned)handle, interfaceType);
    const int result = readPositions(handle, interfaceType, count);
    QZX_SetInterface(handle, QZX_NO_INTERFACE_TYPE, "");
    QZX_Close(handle);
    return result;
}
