// The progress line against the in-memory host, whose clock the tests set:
// when it shows, how it is rewritten, and that it is gone before anything
// else reaches the terminal.

#include "console.h"
#include "fatal.h"
#include "host_fake.h"
#include "progress.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace sound_host;

namespace {

std::string Text(std::uint64_t done, std::uint64_t total, std::uint64_t elapsed) {
    char out[ProgressTextRoom];
    return std::string(out, FormatProgress(out, done, total, elapsed));
}

TEST(ProgressTest, ShareAndTimeLeft) {
    struct Case {
        std::uint64_t Done, Total, Elapsed;
        const char* Line;
    };
    const Case cases[] = {
        {47, 100, 10600, "  47 %, 12 s left"},
        // Whole seconds, rounded up: never "0 s" while work is left.
        {999, 1000, 5000, "  99 %, 1 s left"},
        {999, 1000, 0, "  99 %, 1 s left"},
        {50, 100, 59000, "  50 %, 59 s left"},
        // From a minute on, in minutes.
        {50, 100, 60000, "  50 %, 1 min left"},
        {1, 100, 1000, "  1 %, 2 min left"},
        {1, 1000, 3600000, "  0 %, 59940 min left"},
        // Nothing done yet tells nothing of the time left.
        {0, 100, 3000, "  0 %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.Done, c.Total, c.Elapsed), c.Line) << c.Done << " of " << c.Total;
    }
}

class ProgressLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        Fake().ErrorTerminal = true;
        // Standard output is the same terminal: each line goes out at once.
        Fake().Terminal = true;
        ConsoleStart();
        ProgressStart();
    }

    void At(std::uint64_t clock, std::uint64_t done) {
        Fake().Clock = clock;
        ProgressReport(done);
    }
};

TEST_F(ProgressLineTest, ShownAfterASecondRewrittenAndClearedBeforeTheNextLine) {
    Fake().Clock = 5000;
    ProgressBegin(100);
    At(5900, 10);
    EXPECT_EQ(Fake().Log, "");
    At(6000, 1);
    EXPECT_EQ(Fake().Log, "err:\r  1 %, 2 min left");
    // An interrupt now clears the line and the "^C" after it.
    EXPECT_EQ(Fake().InterruptText, "\r" + std::string(19, ' ') + "\r");
    // A quarter of a second at least between two drawings.
    At(6249, 30);
    At(6250, 60);
    // The shorter text covers all of the longer one's.
    const std::string shown = "err:\r  1 %, 2 min left"
                              "err:\r  60 %, 1 s left ";
    EXPECT_EQ(Fake().Log, shown);
    // The whole done is the end: nothing more drawn.
    At(7000, 100);
    EXPECT_EQ(Fake().Log, shown);
    ConsoleLine("next");
    EXPECT_EQ(Fake().Log, shown + "err:\r" + std::string(17, ' ') + "\r" + "out:next\r\n");
    EXPECT_EQ(Fake().InterruptText, "");
    // The work is over: the line stays away, and a second clear writes nothing.
    At(8000, 50);
    ProgressClear();
    EXPECT_EQ(Fake().Log, shown + "err:\r" + std::string(17, ' ') + "\r" + "out:next\r\n");
    EXPECT_EQ(Fake().Held, 0);
}

TEST_F(ProgressLineTest, ShortWorkShowsNothing) {
    ProgressBegin(100);
    At(999, 50);
    ProgressClear();
    ConsoleLine("next");
    EXPECT_EQ(Fake().Log, "out:next\r\n");
}

TEST_F(ProgressLineTest, NothingWhenStandardErrorIsRedirected) {
    Fake().ErrorTerminal = false;
    ProgressStart();
    ProgressBegin(100);
    for (std::uint64_t t = 0; t < 10000; t += 100) {
        At(t, t / 100);
    }
    ProgressClear();
    EXPECT_EQ(Fake().Log, "");
    EXPECT_EQ(Fake().ClockReads, 0);
}

TEST_F(ProgressLineTest, WhenTheLineFirstShows) {
    // The variable lets the end-to-end tests see the line on short sounds.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {nullptr, 1000}, {"0", 0}, {"250", 250}, {"", 1000}, {"1e3", 1000}, {"-5", 1000}};
    for (const auto& [setting, first] : cases) {
        SCOPED_TRACE(setting ? setting : "unset");
        SetUp();
        if (setting != nullptr) {
            Fake().Environment["QVS_TEST_PROGRESS_AFTER_MS"] = setting;
        }
        ProgressStart();
        Fake().Clock = 0;
        ProgressBegin(100);
        std::uint64_t t = 0;
        for (; t <= 2000 && Fake().Log.empty(); t += 50) {
            At(t, 50);
        }
        EXPECT_EQ(t - 50, first);
    }
}

TEST_F(ProgressLineTest, FatalReportComesOnACleanLine) {
    ProgressBegin(100);
    At(2000, 50);
    EXPECT_EXIT(FailRun(FailureKind::InputOutput, EIO), ::testing::ExitedWithCode(1),
                "^err:\r  50 %, 2 s left"
                "err:\r +\r"
                "err:tambrix: input/output error 5 ");
}

} // namespace
