// The value types every routine of the program works on.
#pragma once

#include <string>
#include <vector>

// A byte string in code page 936 (GBK). A byte below 0x80 is one character; a
// byte of 0x80 or more starts a two-byte character together with the byte
// after it. Lengths and positions count bytes; positions start at 1 and a
// search that finds nothing gives -1. May hold zero bytes.
using Text = std::string;

// A sequence of bytes with its length (HTTP bodies, code-page conversion).
using ByteBuffer = std::vector<unsigned char>;

// An ordered list of texts. The program's loops index it from 1; the vector
// itself is indexed from 0.
using TextArray = std::vector<Text>;
