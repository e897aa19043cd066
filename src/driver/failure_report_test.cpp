#include "driver/failure_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace zarvo {
namespace {

// The report of each site, whole: the table of sites gives each its own first words, and
// a site that no row names (the console) is the transcript's.
TEST(FailureReportTest, EachSiteHasItsOwnWords) {
  struct Case {
    IoSite site;
    Failure failure;
    const char* report;  // both lines, as a regular expression
  };
  const char* const kUnchanged = "; 'Zarvo\\.Cfg' is unchanged\n$";
  const Case cases[] = {
      {IoSite::kRead, SystemFailure(EIO),
       "^Runtime error 005 at 0001:0001\\.\nzarvo-convert: could not read 'f': "},
      {IoSite::kWrite,
       {.kind = FailureKind::kShortWrite},
       "^Runtime error 101 at 0002:0001\\.\nzarvo-convert: could not write 'f': the disk is full"},
      {IoSite::kWrite,
       {.kind = FailureKind::kShortWrite, .error = EFBIG},
       "^Runtime error 101 at 0002:0001\\.\nzarvo-convert: could not write 'f': File too large"},
      {IoSite::kSync, SystemFailure(EIO),
       "0002:0002\\.\nzarvo-convert: could not sync 'f' to the disk: "},
      {IoSite::kChangeOwner, SystemFailure(EPERM),
       "0002:0003\\.\nzarvo-convert: could not give the old file's owner to 'f': "},
      {IoSite::kChangeMode, SystemFailure(EPERM),
       "0002:0004\\.\nzarvo-convert: could not give the old file's permissions to 'f': "},
      {IoSite::kCloseWriting, SystemFailure(EIO),
       "0002:0005\\.\nzarvo-convert: could not close 'f': "},
      {IoSite::kRename, SystemFailure(EIO),
       "0002:0006\\.\nzarvo-convert: could not rename 'f' to 'Zarvo\\.Cfg': "},
      {IoSite::kSyncDirectory, SystemFailure(EIO),
       "0002:0007\\.\nzarvo-convert: could not sync the folder that holds 'f': "},
      {IoSite::kCopyAccessAcl, SystemFailure(EIO),
       "0002:0008\\.\nzarvo-convert: could not give the old file's access list to 'f': "},
      {IoSite::kCopyAttribute, SystemFailure(EIO),
       "0002:0009\\.\nzarvo-convert: could not give the old file's extended attributes to 'f': "},
      {IoSite::kConsole, SystemFailure(EIO),
       "0003:0001\\.\nzarvo-convert: could not write the transcript to standard output: "},
  };
  for (const Case& c : cases) {
    Failure failure = c.failure;
    failure.site = c.site;
    failure.file = "f";
    EXPECT_EXIT(_exit(EndRunWithFailure(failure, {.config = "Zarvo.Cfg"})),
                ::testing::ExitedWithCode(ExitCodeOf(failure)),
                std::string(c.report) + ".*" + kUnchanged)
        << static_cast<unsigned>(c.site);
  }
}

// The console's failure comes at the end of the run, with no file of its own: its report
// says whether the run put a new file in place, as the run tells it.
TEST(FailureReportTest, ConsoleFailureTellsWhetherTheNewFileIsInPlace) {
  EXPECT_EXIT(_exit(EndRunWithFailure(FatalFailure(EPIPE, IoSite::kConsole), {})),
              ::testing::ExitedWithCode(EPIPE),
              "^Runtime error 032 at 0003:0001\\.\n"
              "zarvo-convert: could not write the transcript to standard output: Broken pipe; "
              "no configuration file was changed\n$");
  EXPECT_EXIT(_exit(EndRunWithFailure(FatalFailure(ENOSPC, IoSite::kConsole),
                                {.config = "d/Zarvo.Cfg", .replaced = true})),
              ::testing::ExitedWithCode(ENOSPC),
              "\n.*standard output: No space left on device; the new 'd/Zarvo\\.Cfg' is in place\n$");
}

// After several directories' runs, the report names those whose new file is in place.
TEST(FailureReportTest, ConsoleFailureAfterSeveralRunsNamesTheConvertedDirectories) {
  const std::vector<std::string> directories = {"a", "b", "it's"};
  const struct {
    std::vector<bool> converted;
    const char* outcome;
  } cases[] = {
      {{false, false, false}, "no configuration file was changed"},
      {{true, false, false}, "the new configuration file in 'a' is in place"},
      {{true, false, true}, "the new configuration files in 'a', 'it\\\\x27s' are in place"},
  };
  for (const auto& c : cases) {
    Progress progress(directories);
    progress.converted = c.converted;
    EXPECT_EXIT(_exit(EndRunWithFailure(FatalFailure(EPIPE, IoSite::kConsole),
                                        {.progress = &progress})),
                ::testing::ExitedWithCode(EPIPE), std::string("Broken pipe; ") + c.outcome + "\n$");
  }
}

// A failure's code is its kind's, the status it has always given: an errno value is
// never taken for another kind, and the reason shown is its own errno value's text, or,
// for a kind of the program's own, its code's.
TEST(FailureReportTest, EveryKindHasItsOwnCodeAndReason) {
  struct Case {
    Failure failure;
    int code;
    const char* reason;
  };
  const Case cases[] = {
      {SystemFailure(EAGAIN), EAGAIN, "Resource temporarily unavailable"},
      {SystemFailure(EOVERFLOW), EOVERFLOW, "Value too large for defined data type"},
      {FatalFailure(EIO, IoSite::kRead), EIO, "Input/output error"},
      {FailureOf(FailureKind::kNoFile), ENOENT, nullptr},
      {FailureOf(FailureKind::kMovedWhileOpened), kFileChanged, nullptr},
      {FailureOf(FailureKind::kChangedWhileRead), kFileChanged, nullptr},
      {FailureOf(FailureKind::kChangedMeanwhile), kFileChanged, nullptr},
      {FailureOf(FailureKind::kAppeared), kFileChanged, nullptr},
      {{.kind = FailureKind::kShortWrite}, kDiskFull, "the disk is full"},
      {{.kind = FailureKind::kShortWrite, .error = EDQUOT}, kDiskFull, "Disk quota exceeded"},
      {{.kind = FailureKind::kMalformedNumber}, kMalformedNumber, nullptr},
      {FailureOf(FailureKind::kNotRegularFile), EINVAL, nullptr},
      {FailureOf(FailureKind::kIsADirectory), EISDIR, "Is a directory"},
      {FailureOf(FailureKind::kMountPoint), EBUSY, "Device or resource busy"},
      {FailureOf(FailureKind::kNameTaken, About::kOutput), EEXIST, "File exists"},
      {FailureOf(FailureKind::kOwnerNotKept), EPERM, nullptr},
      {{.kind = FailureKind::kLabelNotKept, .error = EOPNOTSUPP}, EPERM, "Operation not supported"},
      {FailureOf(FailureKind::kNotOurs, About::kBackup), EPERM, "Operation not permitted"},
      {{}, 0, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExitCodeOf(c.failure), c.code) << static_cast<int>(c.failure.kind);
    if (c.reason != nullptr) {
      EXPECT_EQ(ReasonOf(c.failure), c.reason) << c.code;
    }
  }
  EXPECT_FALSE(SystemFailure(EEXIST).Is(FailureKind::kNameTaken));
  EXPECT_FALSE(SystemFailure(EPERM).Is(FailureKind::kOwnerNotKept));
}

}  // namespace
}  // namespace zarvo
