#!/usr/bin/env python3
"""A host script of libQZX2WQ_interface.so through ctypes, with the signatures of
qzx/QZXinterface.h: opens a device, selects the interface, reads the chip's version register
and parameters, and prints the sensor's turns and position N times.

    qzx_read_positions.py [--library PATH] [--interface 4|5|6] [--count N]

The library is loaded by name (found on LD_LIBRARY_PATH) unless --library gives a path.
Failures go to stderr with the result code; the exit status is 0 only when every call
succeeded.
"""

import argparse
import ctypes
import sys

QZX_OK = 0
QZX_NO_INTERFACE_TYPE = 0
QZX_SENS_VALUES = 6
QZX_DLL_VERSION_WORDS = 2

PARAM_VERSION = 108
SHOWN_PARAMETERS = ((23, "multiturn"), (28, "multiturn code"), (30, "resolution"), (31, "BiSS mode"))
CFG_TURN_BITS = 7
CFG_SINGLE_TURN_BITS = 8

u32 = ctypes.c_uint32
p_u32 = ctypes.POINTER(ctypes.c_uint32)

# The exports this script calls: (name, argument types); every one returns int32_t.
SIGNATURES = (
    ("QZX_Open", (p_u32,)),
    ("QZX_Close", (u32,)),
    ("QZX_GetDLLVersion", (p_u32,)),
    ("QZX_SetInterface", (u32, u32, ctypes.c_char_p)),
    ("QZX_ReadVersionRegister", (u32,)),
    ("QZX_ReadParams", (u32,)),
    ("QZX_GetParam", (u32, u32, p_u32)),
    ("QZX_GetConfig", (u32, u32, p_u32)),
    ("QZX_ReadSens", (u32, p_u32)),
)


class QzxError(Exception):
    def __init__(self, call, code):
        super().__init__(f"{call} gave {code}")


class Library:
    def __init__(self, path):
        self._dll = ctypes.CDLL(path)
        for name, argtypes in SIGNATURES:
            function = getattr(self._dll, name)
            function.argtypes = argtypes
            function.restype = ctypes.c_int32

    def __getattr__(self, name):
        return getattr(self._dll, name)

    def check(self, name, *args):
        code = getattr(self._dll, name)(*args)
        if code != QZX_OK:
            raise QzxError(name, code)

    def word(self, name, *args):
        value = u32(0)
        self.check(name, *args, ctypes.byref(value))
        return value.value


def read_positions(qzx, handle, interface, count):
    qzx.check("QZX_SetInterface", handle, interface, b"")
    qzx.check("QZX_ReadVersionRegister", handle)
    print(f"chip version register: 0x{qzx.word('QZX_GetParam', handle, PARAM_VERSION):02X}")
    qzx.check("QZX_ReadParams", handle)
    for parameter, label in SHOWN_PARAMETERS:
        print(f"parameter {parameter} ({label}): {qzx.word('QZX_GetParam', handle, parameter)}")
    turn_bits = qzx.word("QZX_GetConfig", handle, CFG_TURN_BITS)
    single_turn_bits = qzx.word("QZX_GetConfig", handle, CFG_SINGLE_TURN_BITS)
    print(f"frame: {turn_bits} multiturn bits, {single_turn_bits} single-turn bits")
    for i in range(count):
        values = (u32 * QZX_SENS_VALUES)()
        qzx.check("QZX_ReadSens", handle, values)
        print(f"reading {i}: turns {values[0]}, position {values[1]}, status A {values[3]} B {values[2]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", default="libQZX2WQ_interface.so")
    parser.add_argument("--interface", type=int, default=4, choices=(4, 5, 6))
    parser.add_argument("--count", type=int, default=5)
    args = parser.parse_args()

    qzx = Library(args.library)
    version = (u32 * QZX_DLL_VERSION_WORDS)()
    qzx.check("QZX_GetDLLVersion", version)
    print(f"library version {version[1]}.{version[0]}")

    handle = u32(0)
    opened = qzx.QZX_Open(ctypes.byref(handle))
    try:
        if opened != QZX_OK:
            raise QzxError("QZX_Open", opened)
        print(f"device handle {handle.value}, interface {args.interface}")
        read_positions(qzx, handle.value, args.interface, args.count)
    except QzxError as error:
        print(f"qzx_read_positions.py: {error}", file=sys.stderr)
        return 1
    finally:
        # The handle is taken also when the opening fails.
        if handle.value != 0:
            qzx.QZX_SetInterface(handle.value, QZX_NO_INTERFACE_TYPE, b"")
            qzx.QZX_Close(handle.value)
    return 0


if __name__ == "__main__":
    sys.exit(main())
