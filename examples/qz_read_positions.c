/* Reads the parameters and positions of a QZ sensor chip through libQZ2WQ_interface.so and
 * its plain C interface only, as a host application does.
 *
 *   qz_read_positions [INTERFACE [PORT [COUNT]]]
 *
 * INTERFACE 4 (the FTDI adapter, default) or 1 to 3 (parallel-port adapters at PORT,
 * default "0x378"); COUNT positions (default 5).
 */
#define _POSIX_C_SOURCE 199309L /* nanosleep */

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "qz/QZinterface.h"

static int failed(const char* call, int32_t result) {
    fprintf(stderr, "qz_read_positions: %s gave %d\n", call, (int)result);
    return 1;
}

int main(int argc, char** argv) {
    const uint32_t interface_number = argc > 1 ? (uint32_t)strtoul(argv[1], NULL, 0) : 4;
    const char* port = argc > 2 ? argv[2] : "0x378";
    const unsigned count = argc > 3 ? (unsigned)strtoul(argv[3], NULL, 0) : 5;
    const struct timespec pause = {0, 20 * 1000 * 1000};
    uint32_t version[2] = {0, 0};
    uint32_t handle = 0;
    uint32_t multi_turn_bits = 0;
    uint32_t single_turn_bits = 0;
    uint32_t mode = 0;
    int32_t result;
    unsigned i;

    QZ_GetDLLVersion(version);
    printf("QZ2WQ_interface %u.%u, interface %u\n", (unsigned)version[1], (unsigned)version[0],
           (unsigned)interface_number);
    if ((result = QZ_Open(&handle)) != QZ_RESULT_OK) {
        return failed("QZ_Open", result);
    }
    result = QZ_SetInterface(handle, interface_number, port);
    if (result != QZ_RESULT_OK && result != QZ_RESULT_INTERFACE_WARNING) {
        QZ_Close(handle);
        return failed("QZ_SetInterface", result);
    }
    if ((result = QZ_ReadParams(handle)) != QZ_RESULT_OK) {
        QZ_Close(handle);
        return failed("QZ_ReadParams", result);
    }
    QZ_GetParam(handle, 25, &mode);
    for (i = 0; i < count; ++i) {
        uint32_t v[5] = {0, 0, 0, 0, 0};
        if ((result = QZ_ReadSens(handle, v)) != QZ_RESULT_OK) {
            QZ_Close(handle);
            return failed("QZ_ReadSens", result);
        }
        if (i == 0) {
            QZ_GetConfig(handle, 8, &multi_turn_bits);
            QZ_GetConfig(handle, 9, &single_turn_bits);
            printf("%s frame, %u multi-turn and %u single-turn bits\n", mode != 0 ? "BiSS" : "SSI",
                   (unsigned)multi_turn_bits, (unsigned)single_turn_bits);
        }
        printf("position %u: multi-turn %u, single-turn %u, status %u %u, extra 0x%02X\n", i, (unsigned)v[0],
               (unsigned)v[1], (unsigned)v[2], (unsigned)v[3], (unsigned)v[4]);
        nanosleep(&pause, NULL);
    }
    return QZ_Close(handle) == QZ_RESULT_OK ? 0 : 1;
}
