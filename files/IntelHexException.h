#pragma once
// Errors of the Intel HEX reader (the text) and of the image (its records). None carries a
// message of its own: the type says what failed.

#include <exception>

namespace fileFormat::intelHex {

class ParsingError : public std::exception {};
class IntelHexError : public std::exception {};

class BadLineEnd : public ParsingError {};
class InvalidHexChar : public ParsingError {};
class NoRecordMarkFound : public ParsingError {};

class InvalidChecksum : public IntelHexError {};
class InvalidData : public IntelHexError {};

}  // namespace fileFormat::intelHex
