// The log's file, its folders and its generations under a name outside
// ASCII: the names are the system's ANSI code-page text throughout.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "common/ansi_folder.h"
#include "common/ansi_word.h"
#include "platform/file_system.h"
#include "queued_write_file_rig.h"
#include "support/uQueuedWriteFile.h"

namespace tarnex {
namespace {

namespace fs = std::filesystem;
using test::AwaitContent;
using test::Put;
using test::QuickSettings;

TEST(QueuedWriteFileNames, NonAsciiFolderHoldsTheLogItsNewFolderAndItsGenerations) {
  const test::TempDir dir;
  const test::AnsiFolder folder(dir);
  const std::string word = test::NonAsciiWord().lower;
  const fs::path made = test::AnsiEntryPath(folder.Path(word), "");
  {
    TQueuedWriteFile writer(folder.File(word + platform::kPathDelimiter + word + ".log"), 10, 2, 64,
                            QuickSettings());
    // The missing folder is made at creation, under its own name.
    EXPECT_TRUE(fs::is_directory(made));
    Put(writer, "0123456789");
    AwaitContent(test::AnsiEntryPath(made, word + ".log"), "0123456789");
    Put(writer, "a");
    AwaitContent(test::AnsiEntryPath(made, word + ".1.log"), "0123456789a");
    Put(writer, "b");
  }
  EXPECT_EQ(test::ReadFile(test::AnsiEntryPath(made, word + ".log")), "b");
  // Nothing under another name beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path("")), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(made), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace tarnex
