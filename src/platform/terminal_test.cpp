#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zarvo::platform {
namespace {

// Standard input is a pipe while the object lives, whose writing end the test holds;
// the standard input it replaced comes back afterwards.
class PipeAsInput {
 public:
  PipeAsInput() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    saved_ = dup(STDIN_FILENO);
    EXPECT_GE(dup2(ends[0], STDIN_FILENO), 0);
    close(ends[0]);
    writer_ = ends[1];
  }
  ~PipeAsInput() {
    CloseWriter();
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  PipeAsInput(const PipeAsInput&) = delete;
  PipeAsInput& operator=(const PipeAsInput&) = delete;

  void Write(const std::string& bytes) {
    EXPECT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    if (writer_ >= 0) close(writer_);
    writer_ = -1;
  }
  // The bytes written that no read has taken yet.
  static int Unread() {
    int count = -1;
    EXPECT_EQ(ioctl(STDIN_FILENO, FIONREAD, &count), 0);
    return count;
  }

 private:
  int saved_ = -1;
  int writer_ = -1;
};

// The answers that questions one after another give from `input`, as text: each key as
// itself, "\r" and "\n" as those two characters, "end" for the input's end.
std::string Answers(const std::string& input, int questions) {
  PipeAsInput pipe;
  pipe.Write(input);
  pipe.CloseWriter();
  LineEndLeft left = LineEndLeft::kNone;
  std::string answers;
  for (int question = 0; question < questions; ++question) {
    int error = 0;
    const int key = ReadKeyPress(left, &error);
    EXPECT_EQ(error, 0);
    if (!answers.empty()) answers += ' ';
    if (key < 0) {
      answers += "end";
    } else if (key == '\r') {
      answers += "\\r";
    } else if (key == '\n') {
      answers += "\\n";
    } else {
      answers += static_cast<char>(key);
    }
  }
  return answers;
}

// Each question after the first takes the line end of the answer before it: none after
// LF, one LF after CR, one CR, LF or CR LF after any other.
TEST(TerminalTest, AnswerFromAPipeTakesItsLineEnd) {
  struct Case {
    std::string input;
    std::string answers;  // of four questions
  };
  const Case cases[] = {
      {"y\ny\ny\ny\n", "y y y y"},
      {"y\r\ny\r\ny\r\ny\r\n", "y y y y"},
      {"y\ry\ry\ry\r", "y y y y"},
      {"y\n\n\ny\n", "y \\n \\n y"},
      {"yy", "y y end end"},
      {"", "end end end end"},
      {"ynYN", "y n Y N"},
      // The first question reads as a single board's always did.
      {"\ny\n", "\\n y end end"},
      // An answer of LF takes nothing; one of CR takes an LF, never a CR.
      {"\n\ny", "\\n \\n y end"},
      {"\r\ny\r\r", "\\r y \\r end"},
      {"\r\r\n\r", "\\r \\r \\r end"},
      // Any other answer takes one line end, of one or two bytes, and no more.
      {"y\n\ry", "y \\r y end"},
      {"y\r\r\ny", "y \\r y end"},
      {"y\n\r\n", "y \\r end end"},
      {"y\r\n\r\n\r\n", "y \\r \\r end"},
      {"yes\nyes\n", "y e s y"},
  };
  for (const Case& c : cases) EXPECT_EQ(Answers(c.input, 4), c.answers) << c.input;
}

// A question takes what is left of the line before it only as it reads its own answer:
// an answer is taken without its line end, however long that is in coming.
TEST(TerminalTest, QuestionNeverWaitsForALineEnd) {
  PipeAsInput pipe;
  LineEndLeft left = LineEndLeft::kNone;
  int error = 0;
  pipe.Write("y\n");
  EXPECT_EQ(ReadKeyPress(left, &error), 'y');
  EXPECT_EQ(PipeAsInput::Unread(), 1);  // the LF waits for the next question
  pipe.Write("n");
  EXPECT_EQ(ReadKeyPress(left, &error), 'n');
  EXPECT_EQ(PipeAsInput::Unread(), 0);
  pipe.Write("\r");
  pipe.Write("y\r\n");
  EXPECT_EQ(ReadKeyPress(left, &error), 'y');
  EXPECT_EQ(PipeAsInput::Unread(), 2);
  EXPECT_EQ(error, 0);
}

}  // namespace
}  // namespace zarvo::platform
