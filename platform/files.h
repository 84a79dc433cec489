// The file service: create a file with given bytes, open an existing file for
// reading and writing, write text at the current position, close it.
//
// Names are code page 936 text; they reach the operating system in its own
// spelling of file names, UTF-8, so a name holds the characters the user
// chose. A name holding a zero byte names no file (nothing is
// touched). Bytes are written as they are: no line-end translation, no
// terminating zero byte.
//
// Sharing: POSIX has no share modes. They are kept among the handles of this
// service with advisory locks (flock): a file open through openFile holds a
// shared lock, writeBytesToFile needs an exclusive one and fails while any
// openFile handle, of this process or another process using the same locks,
// has the file open. Programs that take no locks are not held off.
//
// Used from the user-interface thread only: the table of open file numbers
// takes no lock.
#pragma once

#include "base/types.h"

namespace platform {

// Creates the file `name`, or empties an existing one, writes `bytes` and
// closes it. Returns true when the file was created and every byte written;
// false when the name is empty or holds a zero byte, the folder does not
// exist, access is denied, the file is held open by openFile, or a write
// fails (what was written then stays). An empty buffer writes nothing.
// Example: writeBytesToFile("/tmp/a.txt", {}) leaves a file of 0 bytes.
bool writeBytesToFile(const Text& name, const ByteBuffer& bytes);

// Opens an existing file and returns its file number (1 or more), 0 when it
// cannot be opened. Only mode 3 (reading and writing, the file must exist,
// positioned at its start, bytes taken as they are) and share mode 1 (others
// may read and write meanwhile) are provided; any other value gives 0.
// Example: openFile("/tmp/a.txt") after the example above gives, say, 1.
int openFile(const Text& name, int mode = 3, int shareMode = 1);

// Writes the bytes of `text` at the current position of the open file
// `fileNumber` and moves the position behind them. Returns true when every
// byte was written. For 0 or a number that is not open, writes nothing and
// returns false. When a write fails or stops short (disk full, file size
// limit), the position goes back to where it stood before the call, the bytes
// the call appended beyond the former end of the file are cut off again, and
// the result is false. An empty text writes nothing and gives true.
// Example: writeTextToFile(n, "a\r\n") writes the three bytes 61 0D 0A.
bool writeTextToFile(int fileNumber, const Text& text);

// Closes the open file `fileNumber`; the number is then no longer open.
// Returns false when the number was not open or the system reported an
// error on closing (a delayed write error).
bool closeFile(int fileNumber);

}  // namespace platform
