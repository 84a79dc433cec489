// UTF-8 to code page 936, by way of UTF-16.
#pragma once

#include "base/types.h"

// Number of bytes in `bytes`; 0 for an empty buffer.
int bytesLength(const ByteBuffer& bytes);

// A new buffer of n zero bytes; n <= 0 gives an empty buffer.
ByteBuffer zeroBytes(int n);

// Type code of readBytesValue for "text".
inline constexpr int kTextValue = 10;

// With typeCode kTextValue: the buffer's bytes up to its first zero byte.
Text readBytesValue(const ByteBuffer& bytes, int typeCode);

// `utf8Bytes` read as UTF-8 and converted to code page 936; ends at the first
// zero byte. Never fails on malformed input.
Text utf8ToGbk(const ByteBuffer& utf8Bytes);
