/*
 * Drives FatalIoError through a table of failures and checks both how the process ends and what it
 * leaves on standard error. Each row supplies a site, a code and the opening of the expected
 * report; the loop appends one shared ending, since the same file names go with every row.
 */
#include "textio/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace zarvo {
namespace {

// The report of each site, whole: the table of sites gives each its own first words, and
// a site that no row names (the console) is the transcript's.
TEST(FatalIoErrorTest, EachSiteHasItsOwnWords) {
  struct Case {
    IoSite site;
    IoErrorCode code;
    const char* report;  // both lines, as a regular expression
  };
  // A named configuration file that exists and was not replaced gets this outcome; the final
  // newline and $ allow no output after it.
  const char* const kUnchanged = "; 'Zarvo\\.Cfg' is unchanged\n$";
  // Sites that share their words, such as kCopyAttribute and kCopyLabel, are told apart by
  // location: 0x0002'000A prints as 0002:000A.
  const Case cases[] = {
      {IoSite::kRead, EIO,
       "^Runtime error 005 at 0001:0001\\.\nzarvo-convert: could not read 'f': "},
      {IoSite::kCloseReading, EIO, "0001:0003\\.\nzarvo-convert: could not close 'f': "},
      {IoSite::kWrite, kDiskFull,
       "^Runtime error 101 at 0002:0001\\.\nzarvo-convert: could not write 'f': the disk is full"},
      {IoSite::kSync, EIO, "0002:0002\\.\nzarvo-convert: could not sync 'f' to the disk: "},
      {IoSite::kChangeOwner, EPERM,
       "0002:0003\\.\nzarvo-convert: could not give the old file's owner to 'f': "},
      {IoSite::kChangeMode, EPERM,
       "0002:0004\\.\nzarvo-convert: could not give the old file's permissions to 'f': "},
      {IoSite::kCloseWriting, EIO, "0002:0005\\.\nzarvo-convert: could not close 'f': "},
      {IoSite::kRename, EIO,
       "0002:0006\\.\nzarvo-convert: could not rename 'f' to 'Zarvo\\.Cfg': "},
      {IoSite::kSyncDirectory, EIO,
       "0002:0007\\.\nzarvo-convert: could not sync the folder that holds 'f': "},
      {IoSite::kCopyAccessAcl, EIO,
       "0002:0008\\.\nzarvo-convert: could not give the old file's access list to 'f': "},
      {IoSite::kCopyAttribute, EIO,
       "0002:0009\\.\nzarvo-convert: could not give the old file's extended attributes to 'f': "},
      {IoSite::kCopyLabel, EIO,
       "0002:000A\\.\nzarvo-convert: could not give the old file's extended attributes to 'f': "},
      {IoSite::kConsole, EIO,
       "0003:0001\\.\nzarvo-convert: could not write the transcript to standard output: "},
  };
  for (const Case& c : cases) {
    // Reporting stays kRun by default, so the exit status is the code itself, not 2.
    const IoFailure failure{.file = "f", .config = "Zarvo.Cfg"};
    // FatalIoError never returns, so each call runs in a child process and the loop goes on.
    EXPECT_EXIT(FatalIoError(c.code, c.site, failure), ::testing::ExitedWithCode(c.code),
                std::string(c.report) + ".*" + kUnchanged)
        << static_cast<unsigned>(c.site);
  }
}

}  // namespace
}  // namespace zarvo
