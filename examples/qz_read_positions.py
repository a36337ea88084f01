#!/usr/bin/env python3
"""Reads the parameters and positions of a QZ sensor chip through libQZ2WQ_interface.so with
ctypes, as a host application does.

    qz_read_positions.py [--library PATH] [--interface N] [--port TEXT] [--count N]
"""
import argparse
import ctypes
import sys
import time

OK = 0
INTERFACE_WARNING = 17


def load(path):
    lib = ctypes.CDLL(path)
    u32, p32, text = ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32), ctypes.c_char_p
    signatures = {
        "QZ_GetDLLVersion": [p32],
        "QZ_Open": [p32],
        "QZ_Close": [u32],
        "QZ_SetInterface": [u32, u32, text],
        "QZ_ReadParams": [u32],
        "QZ_GetParam": [u32, u32, p32],
        "QZ_GetConfig": [u32, u32, p32],
        "QZ_ReadSens": [u32, p32],
    }
    for name, args in signatures.items():
        function = getattr(lib, name)
        function.argtypes = args
        function.restype = ctypes.c_int32
    return lib


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", default="libQZ2WQ_interface.so")
    parser.add_argument("--interface", type=int, default=4)
    parser.add_argument("--port", default="0x378")
    parser.add_argument("--count", type=int, default=5)
    options = parser.parse_args()

    lib = load(options.library)
    version = (ctypes.c_uint32 * 2)()
    lib.QZ_GetDLLVersion(version)
    print(f"QZ2WQ_interface {version[1]}.{version[0]}, interface {options.interface}")
    handle = ctypes.c_uint32(0)
    result = lib.QZ_Open(ctypes.byref(handle))
    if result != OK:
        sys.exit(f"qz_read_positions.py: QZ_Open gave {result}")
    try:
        result = lib.QZ_SetInterface(handle, options.interface, options.port.encode())
        if result not in (OK, INTERFACE_WARNING):
            sys.exit(f"qz_read_positions.py: QZ_SetInterface gave {result}")
        result = lib.QZ_ReadParams(handle)
        if result != OK:
            sys.exit(f"qz_read_positions.py: QZ_ReadParams gave {result}")
        mode = ctypes.c_uint32(0)
        lib.QZ_GetParam(handle, 25, ctypes.byref(mode))
        for i in range(options.count):
            values = (ctypes.c_uint32 * 5)()
            result = lib.QZ_ReadSens(handle, values)
            if result != OK:
                sys.exit(f"qz_read_positions.py: QZ_ReadSens gave {result}")
            if i == 0:
                widths = [ctypes.c_uint32(0), ctypes.c_uint32(0)]
                lib.QZ_GetConfig(handle, 8, ctypes.byref(widths[0]))
                lib.QZ_GetConfig(handle, 9, ctypes.byref(widths[1]))
                kind = "BiSS" if mode.value else "SSI"
                print(f"{kind} frame, {widths[0].value} multi-turn and {widths[1].value} single-turn bits")
            print(f"position {i}: multi-turn {values[0]}, single-turn {values[1]}, "
                  f"status {values[2]} {values[3]}, extra 0x{values[4]:02X}")
            time.sleep(0.02)
    finally:
        lib.QZ_Close(handle)


if __name__ == "__main__":
    main()
