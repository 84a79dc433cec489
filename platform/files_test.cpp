// Tests of the file service on a real file system.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/testing/file_size_limit.h"

namespace {

using file_testing::FileSizeLimit;
using platform::closeFile;
using platform::openFile;
using platform::writeBytesToFile;
using platform::writeTextToFile;

// A fresh folder on the real file system for each test.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // is copied to dir_ only after the call.
    char pattern[] = "/tmp/files_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  static bool exists(const std::string& name) {
    struct stat info;
    return ::stat(name.c_str(), &info) == 0;
  }

  // A file that cannot be opened also reads as "", so a check for an empty file needs exists() or
  // a successful open beside it.
  static std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Replaces the content without going through the service or its locks. The temporary stream
  // closes at the end of the statement, so the bytes are in the file before the next line of the
  // test runs.
  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  std::string dir_;
};

TEST_F(FilesTest, WriteBytesCreatesOrEmptiesTheFile) {
  const std::string name = path("a.txt");
  // A zero byte, a line end and a byte above 7F must come through unchanged. The expected string
  // needs its length 5, or it would end at the zero.
  ASSERT_TRUE(writeBytesToFile(name, ByteBuffer{'x', 0, '\r', '\n', 0xB5}));
  EXPECT_EQ(contents(name), std::string("x\0\r\n\xB5", 5));

  // The former content has to be longer: without the emptying, "ok" would leave "okmuch longer
  // former content".
  put(name, "a much longer former content");
  ASSERT_TRUE(writeBytesToFile(name, ByteBuffer{'o', 'k'}));
  EXPECT_EQ(contents(name), "ok");

  ASSERT_TRUE(writeBytesToFile(name, {}));
  EXPECT_TRUE(exists(name));
  EXPECT_EQ(contents(name), "");
}

TEST_F(FilesTest, NamesInCodePage936NameTheFileOfThoseCharacters) {
  // "导出/链接.txt" in code page 936; on disk the folder and the file carry
  // the same characters in the system's UTF-8.
  ASSERT_EQ(::mkdir(path("\xE5\xAF\xBC\xE5\x87\xBA").c_str(), 0755), 0);
  // The folder exists only under its UTF-8 name, so the write succeeds only when the folder part
  // is converted as well as the file part.
  const std::string name = path("\xB5\xBC\xB3\xF6/\xC1\xB4\xBD\xD3.txt");
  ASSERT_TRUE(writeBytesToFile(name, ByteBuffer{'1'}));
  EXPECT_EQ(
      contents(path("\xE5\xAF\xBC\xE5\x87\xBA/\xE9\x93\xBE\xE6\x8E\xA5.txt")),
      "1");
  int file = openFile(name);
  ASSERT_NE(file, 0);
  EXPECT_TRUE(writeTextToFile(file, "2"));
  EXPECT_TRUE(closeFile(file));
  EXPECT_EQ(
      contents(path("\xE5\xAF\xBC\xE5\x87\xBA/\xE9\x93\xBE\xE6\x8E\xA5.txt")),
      "2");
}

TEST_F(FilesTest, NamesThatCannotBeCreatedOrOpened) {
  // A folder cannot be opened for writing. The zero byte case needs its explicit length 5: without
  // it the name would end at "cut", which can be created.
  const struct {
    std::string name;
    std::string why;
  } cases[] = {
      {"", "empty name"},
      {path("missing/a.txt"), "folder does not exist"},
      {dir_, "a folder"},
      {path("cut") + std::string("\0.txt", 5), "zero byte inside the name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(writeBytesToFile(c.name, ByteBuffer{'x'}));
    EXPECT_EQ(openFile(c.name), 0);
  }
  // Neither the missing folder nor the name cut at its zero byte appeared.
  EXPECT_FALSE(exists(path("missing")));
  EXPECT_FALSE(exists(path("cut")));
  // A name that does not exist cannot be opened: mode 3 creates nothing.
  EXPECT_EQ(openFile(path("absent.txt")), 0);
  EXPECT_FALSE(exists(path("absent.txt")));
}

TEST_F(FilesTest, OnlyModeThreeWithShareModeOne) {
  const std::string name = path("m.txt");
  ASSERT_TRUE(writeBytesToFile(name, {}));
  // The file exists and each pair departs from 3/1 in at least one value, so the 0 comes from the
  // check of the arguments, not from opening.
  for (auto [mode, share] : {std::pair{0, 1}, {1, 1}, {4, 1}, {3, 0}, {3, 2}}) {
    SCOPED_TRACE(std::to_string(mode) + "/" + std::to_string(share));
    EXPECT_EQ(openFile(name, mode, share), 0);
  }
}

TEST_F(FilesTest, ExportSequenceWritesLinesAtThePosition) {
  const std::string name = path("links.txt");
  put(name, "old content that must go");
  // The exclusive lock ends when writeBytesToFile closes its descriptor, before it returns, so the
  // openFile that follows can take its shared lock.
  ASSERT_TRUE(writeBytesToFile(name, {}));
  int file = openFile(name);
  ASSERT_NE(file, 0);
  EXPECT_TRUE(writeTextToFile(file, "http://v/a/bc/de/abcde.mp4\r\n"));
  EXPECT_TRUE(writeTextToFile(file, "\r\n"));
  EXPECT_TRUE(writeTextToFile(file, ""));
  EXPECT_TRUE(writeTextToFile(file, "\xCF\xC2\xD4\xD8\r\n"));  // 下载
  EXPECT_TRUE(closeFile(file));
  EXPECT_EQ(contents(name),
            "http://v/a/bc/de/abcde.mp4\r\n\r\n\xCF\xC2\xD4\xD8\r\n");
}

TEST_F(FilesTest, OpenStartsAtTheBeginningAndKeepsTheRest) {
  const std::string name = path("keep.txt");
  put(name, "ABCDEF");
  int file = openFile(name);
  ASSERT_NE(file, 0);
  EXPECT_TRUE(writeTextToFile(file, "xy"));
  EXPECT_TRUE(closeFile(file));
  EXPECT_EQ(contents(name), "xyCDEF");
}

TEST_F(FilesTest, NumbersThatAreNotOpenWriteNothing) {
  const std::string name = path("n.txt");
  ASSERT_TRUE(writeBytesToFile(name, {}));
  int file = openFile(name);
  ASSERT_NE(file, 0);
  EXPECT_TRUE(closeFile(file));
  // 0 is openFile's failure value, `file` was open until just now, and file + 1000 lies beyond the
  // numbers given out so far.
  for (int number : {0, -1, file, file + 1000}) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(writeTextToFile(number, "x"));
    EXPECT_FALSE(closeFile(number));
  }
  EXPECT_EQ(contents(name), "");
}

TEST_F(FilesTest, TwoOpenFilesHaveTheirOwnNumbersAndPositions) {
  const std::string name = path("two.txt");
  ASSERT_TRUE(writeBytesToFile(name, ByteBuffer{'.', '.', '.', '.'}));
  int first = openFile(name);
  int second = openFile(name);  // share mode 1 lets both in
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  EXPECT_NE(first, second);
  // Each handle has its own position: "ab" makes "ab..", then "X" from the second handle also
  // lands at 0 and gives "Xb..".
  EXPECT_TRUE(writeTextToFile(first, "ab"));
  EXPECT_TRUE(writeTextToFile(second, "X"));
  EXPECT_TRUE(closeFile(first));
  EXPECT_TRUE(closeFile(second));
  EXPECT_EQ(contents(name), "Xb..");
}

TEST_F(FilesTest, CreateFailsWhileTheFileIsOpen) {
  const std::string name = path("held.txt");
  put(name, "kept");
  int file = openFile(name);
  ASSERT_NE(file, 0);
  // The handle's shared lock refuses the exclusive one even within one process, since flock ties a
  // lock to the separate open. The refusal comes before the emptying, so "kept" survives.
  EXPECT_FALSE(writeBytesToFile(name, ByteBuffer{'n', 'e', 'w'}));
  EXPECT_EQ(contents(name), "kept");
  EXPECT_TRUE(closeFile(file));
  EXPECT_TRUE(writeBytesToFile(name, ByteBuffer{'n', 'e', 'w'}));
  EXPECT_EQ(contents(name), "new");
}

TEST_F(FilesTest, FullDeviceFailsTheWrites) {
  if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The device refuses every write for lack of space. It is no regular file, so the emptying step
  // passes it over and the write itself gives the failure.
  EXPECT_FALSE(writeBytesToFile("/dev/full", ByteBuffer{'x'}));
  EXPECT_TRUE(writeBytesToFile("/dev/full", {}));  // nothing to write
  int file = openFile("/dev/full");
  ASSERT_NE(file, 0);
  EXPECT_FALSE(writeTextToFile(file, "x\r\n"));
  EXPECT_TRUE(writeTextToFile(file, ""));
  EXPECT_TRUE(closeFile(file));
}

// The file size limit makes the real file system stop a write part-way, as
// a full disk does.
TEST_F(FilesTest, FailedWriteSetsThePositionBack) {
  const std::string name = path("limit.txt");
  ASSERT_TRUE(writeBytesToFile(name, {}));
  int file = openFile(name);
  ASSERT_NE(file, 0);

  // Held in an optional so that reset() can lift the limit mid-test; the results wait in variables
  // and are checked afterwards.
  std::optional<FileSizeLimit> limit(10);
  ASSERT_TRUE(limit->active());

  bool first = writeTextToFile(file, "line1\r\n");   // 7 bytes
  // Starts at 7, so 3 bytes fit below the limit of 10 and the rest fails. The file is then cut
  // from 10 back to 7 and the position returns to 7.
  bool second = writeTextToFile(file, "line2\r\n");  // stops after 3
  std::string afterFailure = contents(name);
  bool third = writeTextToFile(file, "ab");  // where line2 began
  std::string afterThird = contents(name);
  bool fourth = writeTextToFile(file, "c");  // 10 bytes: still fits
  // Position and length are both 10, so nothing gets through and nothing is cut.
  bool fifth = writeTextToFile(file, "d");   // over the limit
  limit.reset();
  EXPECT_TRUE(closeFile(file));

  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  // The part of line2 that got through is cut off again.
  EXPECT_EQ(afterFailure, "line1\r\n");
  EXPECT_TRUE(third);
  EXPECT_EQ(afterThird, "line1\r\nab");
  EXPECT_TRUE(fourth);
  EXPECT_FALSE(fifth);
  EXPECT_EQ(contents(name), "line1\r\nabc");
}

TEST_F(FilesTest, FailedOverwriteKeepsTheFormerLength) {
  const std::string name = path("over.txt");
  put(name, "0123456789");  // 10 bytes, the limit below
  int file = openFile(name);
  ASSERT_NE(file, 0);
  ASSERT_TRUE(writeTextToFile(file, "abcdef"));

  bool failed;
  {
    FileSizeLimit limit(10);
    ASSERT_TRUE(limit.active());
    // From position 6, "WXYZ" fills bytes 6 to 9 and "++" would pass the limit. The length is
    // still the former 10, so nothing is cut. The variable holds the returned result: false means
    // the write failed.
    failed = writeTextToFile(file, "WXYZ++");  // stops at the limit
  }

  EXPECT_FALSE(failed);
  ASSERT_TRUE(writeTextToFile(file, "!"));
  EXPECT_TRUE(closeFile(file));
  // Position back at 6; the former 10 bytes are not cut, only overwritten.
  EXPECT_EQ(contents(name), "abcdef!XYZ");
}

}  // namespace
