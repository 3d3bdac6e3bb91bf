#include "progress.h"

#include "host.h"

#include <string>

namespace sound_host {

namespace {

// Work shorter than this shows nothing.
constexpr std::uint64_t DefaultShowAfter = 1000;
// Lets the end-to-end tests see the line without a sound long enough to take
// a second on the fastest machine.
constexpr char ShowAfterVariable[] = "QVS_TEST_PROGRESS_AFTER_MS";
// Between two drawings of the line at least.
constexpr std::uint64_t RedrawAfter = 250;

bool ErrorIsTerminal = false;
std::uint64_t ShowAfter = DefaultShowAfter;

bool Working = false;
std::uint64_t Total = 0;
std::uint64_t Started = 0;
std::uint64_t Drawn = 0;
// The column the cursor stands at after the line: 0 when none is shown.
std::size_t Columns = 0;

// CR, the text and blanks over what the last text left behind; or CR,
// blanks and CR, which clear it.
char Drawing[1 + 2 * ProgressTextRoom + 1];

std::size_t Append(char* out, std::size_t at, const char* text) {
    while (*text != '\0') {
        out[at++] = *text++;
    }
    return at;
}

std::size_t AppendNumber(char* out, std::size_t at, std::uint64_t value) {
    char digits[20];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) {
        out[at++] = digits[--count];
    }
    return at;
}

std::size_t Blanks(char* out, std::size_t at, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        out[at++] = ' ';
    }
    return at;
}

// The bytes that clear a line whose cursor stands at columns.
std::size_t Clearing(char* out, std::size_t columns) {
    out[0] = '\r';
    std::size_t at = Blanks(out, 1, columns);
    out[at++] = '\r';
    return at;
}

void Draw(const char* text, std::size_t bytes) {
    Drawing[0] = '\r';
    for (std::size_t k = 0; k < bytes; ++k) {
        Drawing[1 + k] = text[k];
    }
    std::size_t at = 1 + bytes;
    if (Columns > bytes) {
        at = Blanks(Drawing, at, Columns - bytes);
    } else {
        Columns = bytes;
    }
    // Two more for an interrupt: a terminal echoes "^C" where the cursor is.
    char interrupt[ProgressTextRoom + 4];
    const std::size_t cleared = Clearing(interrupt, Columns + 2);
    HostHoldInterrupt();
    HostErrorWrite(Drawing, at);
    HostSetInterruptText(interrupt, cleared);
    HostAllowInterrupt();
}

} // namespace

void ProgressStart() {
    ErrorIsTerminal = HostErrorIsTerminal();
    ShowAfter = DefaultShowAfter;
    Working = false;
    Columns = 0;
    std::string value;
    if (ErrorIsTerminal && HostEnvironment(ShowAfterVariable, value) && !value.empty() &&
        value.size() < 10 && value.find_first_not_of("0123456789") == std::string::npos) {
        ShowAfter = 0;
        for (const char digit : value) {
            ShowAfter = 10 * ShowAfter + static_cast<std::uint64_t>(digit - '0');
        }
    }
}

void ProgressBegin(std::uint64_t total) {
    if (!ErrorIsTerminal) {
        return;
    }
    Working = total > 0;
    Total = total;
    Started = HostMilliseconds();
}

void ProgressReport(std::uint64_t done) {
    // The whole done is the end, which clears the line rather than draws it.
    if (!Working || done == 0 || done >= Total) {
        return;
    }
    const std::uint64_t now = HostMilliseconds();
    if (now - Started < ShowAfter || (Columns > 0 && now - Drawn < RedrawAfter)) {
        return;
    }
    char text[ProgressTextRoom];
    const std::size_t bytes = FormatProgress(text, done, Total, now - Started);
    Draw(text, bytes);
    Drawn = now;
}

void ProgressClear() {
    Working = false;
    if (Columns == 0) {
        return;
    }
    const std::size_t bytes = Clearing(Drawing, Columns);
    Columns = 0;
    HostHoldInterrupt();
    HostErrorWrite(Drawing, bytes);
    HostSetInterruptText(nullptr, 0);
    HostAllowInterrupt();
}

std::size_t FormatProgress(char* out, std::uint64_t done, std::uint64_t total,
                           std::uint64_t elapsed) {
    if (done > total) {
        done = total;
    }
    // Ahead of the first unit done nothing is known of the time left.
    const std::uint64_t left = done == 0 ? 0 : elapsed * (total - done) / done;
    // Never "0 s" while work is left.
    const std::uint64_t seconds = done < total && left < 1000 ? 1 : (left + 999) / 1000;
    std::size_t at = Append(out, 0, "  ");
    at = AppendNumber(out, at, total == 0 ? 100 : done * 100 / total);
    at = Append(out, at, " %");
    if (done == 0) {
        return at;
    }
    at = Append(out, at, ", ");
    if (seconds < 60) {
        at = AppendNumber(out, at, seconds);
        at = Append(out, at, " s left");
    } else {
        at = AppendNumber(out, at, (seconds + 30) / 60);
        at = Append(out, at, " min left");
    }
    return at;
}

} // namespace sound_host
