/*
 * Checks when text given to ConsolePut reaches the host: once the buffer fills if output is
 * redirected, at line ends on a terminal, and on a flush. The fake host keeps the count of each
 * write in ConsoleWrites and the joined bytes in Console, so a test can check both timing and
 * content.
 */
#include "console.h"
#include "host_fake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace archive_host;

namespace {

class Console : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset({});
        ConsoleStart();
        // Drains what an earlier test left in the buffer; the second Reset then drops it from the
        // record.
        ConsoleFlush();
        fake::Reset({});
    }
    void Put(const std::string& text) { ASSERT_EQ(ConsolePut(text.data(), text.size()), 0); }
};

TEST_F(Console, RedirectedTextGoesOutWhenTheBufferFills) {
    const std::string line(50, 'x');
    Put(line + "\r\n");
    Put(line + "\r\n");
    EXPECT_TRUE(fake::State.ConsoleWrites.empty());
    // Each line is 52 bytes, so the third brings 104 to 156: 128 go out and 28 wait for the flush.
    Put(line + "\r\n");
    EXPECT_EQ(fake::State.ConsoleWrites, std::vector<std::size_t>{ConsoleBufferSize});
    ASSERT_EQ(ConsoleFlush(), 0);
    EXPECT_EQ(fake::State.ConsoleWrites, (std::vector<std::size_t>{ConsoleBufferSize, 156 - 128}));
    EXPECT_EQ(fake::State.Console, line + "\r\n" + line + "\r\n" + line + "\r\n");
}

TEST_F(Console, TerminalTextGoesOutAtEveryLineEnd) {
    fake::State.ConsoleTerminal = true;
    ConsoleStart();
    Put("ab\r\n");
    Put("cde\r\n");
    Put("f");
    EXPECT_EQ(fake::State.ConsoleWrites, (std::vector<std::size_t>{4, 5}));
    EXPECT_EQ(fake::State.Console, "ab\r\ncde\r\n");
}

TEST_F(Console, InterruptFlushWritesOnlyWhatIsPending) {
    Put("old\r\n");
    ASSERT_EQ(ConsoleFlush(), 0);
    Put("new\r\n");
    ConsoleFlushFromInterrupt();
    EXPECT_EQ(fake::State.Console, "old\r\nnew\r\n");
}

} // namespace
