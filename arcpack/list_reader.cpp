#include "list_reader.h"

#include "announce.h"

#include <cstddef>
#include <cstdint>

namespace arcpack {

namespace {

// The marks of UTF-8 and both orders of UTF-16.
bool StartsWithMark(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFF\xFE") ||
           text.starts_with("\xFE\xFF");
}

bool StartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// An optional minus sign and at least one digit, the whole of text.
bool IsSignedNumber(std::string_view text) {
    if (StartsWith(text, "-")) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A number as the extractor prints it: "0", or digits that do not start
// with 0, after a minus sign or none; at most ten of them.
bool IsPrintedNumber(std::string_view text) {
    if (text == "0") {
        return true;
    }
    if (StartsWith(text, "-")) {
        text.remove_prefix(1);
    }
    return !text.empty() && text.size() <= 10 && text[0] != '0' && IsSignedNumber(text);
}

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

void AppendUtf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 after its mark, in UTF-8; false for an odd byte or a surrogate
// without its partner.
bool Utf8FromUtf16(std::string_view bytes, bool bigEndian, std::string& out) {
    if (bytes.size() % 2 != 0) {
        return false;
    }
    const auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? std::uint32_t{first} << 8 | second : std::uint32_t{second} << 8 | first;
    };
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        std::uint32_t code = unit(at);
        if (code >= 0xDC00 && code < 0xE000) {
            return false;
        }
        if (code >= 0xD800 && code < 0xDC00) {
            if (at + 2 >= bytes.size()) {
                return false;
            }
            const std::uint32_t low = unit(at + 2);
            if (low < 0xDC00 || low >= 0xE000) {
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        AppendUtf8(code, out);
    }
    return true;
}

} // namespace

std::string_view AnnouncedName(std::string_view line) {
    constexpr std::string_view Head = "Extracting ";
    constexpr std::string_view Tail = "...";
    constexpr std::string_view At = " @ ";
    constexpr std::string_view SizeField = ", size ";
    if (!StartsWith(line, Head) || line.size() < Head.size() + Tail.size() ||
        line.substr(line.size() - Tail.size()) != Tail) {
        return line;
    }
    const std::string_view inner =
        line.substr(Head.size(), line.size() - Head.size() - Tail.size());
    // The numbers hold no " @ ", so the last one ends the name, whatever
    // the name holds.
    const std::size_t at = inner.rfind(At);
    if (at == std::string_view::npos) {
        return line;
    }
    const std::string_view numbers = inner.substr(at + At.size());
    const std::size_t size = numbers.find(SizeField);
    if (size == std::string_view::npos || !IsSignedNumber(numbers.substr(0, size)) ||
        !IsSignedNumber(numbers.substr(size + SizeField.size()))) {
        return line;
    }
    return inner.substr(0, at);
}

std::string_view ListedName(std::string_view line) {
    constexpr std::string_view At = " @ ";
    constexpr std::string_view SizeField = ", size ";
    const std::size_t at = line.rfind(At);
    if (at == std::string_view::npos) {
        return line;
    }
    const std::string_view numbers = line.substr(at + At.size());
    const std::size_t size = numbers.find(SizeField);
    if (size == std::string_view::npos || !IsPrintedNumber(numbers.substr(0, size)) ||
        !IsPrintedNumber(numbers.substr(size + SizeField.size()))) {
        return line;
    }
    return line.substr(0, at);
}

std::string ListLine(std::string_view name, std::int32_t offset, std::int32_t size) {
    // A line that starts with a byte-order mark's bytes reads as a mark, or
    // as two lists joined: such a name goes in the extractor's own form,
    // which starts with a letter and which the reader takes as well.
    const bool markFirst = StartsWithMark(name);
    char number[archive::SignedDecimalMax];
    std::string line(markFirst ? "Extracting " : "");
    line += name;
    line += " @ ";
    line.append(number, archive::FormatSigned(offset, number));
    line += ", size ";
    line.append(number, archive::FormatSigned(size, number));
    if (markFirst) {
        line += "...";
    }
    return line;
}

std::string_view LineName(std::string_view line) {
    const std::string_view announced = AnnouncedName(line);
    return announced.size() != line.size() ? announced : ListedName(line);
}

bool IsFailureReport(std::string_view line) {
    constexpr std::string_view Form = "Runtime error ddd at hhhh:hhhh.";
    if (line.size() != Form.size()) {
        return false;
    }
    for (std::size_t i = 0; i < Form.size(); ++i) {
        const char c = line[i];
        const bool digit = c >= '0' && c <= '9';
        if (Form[i] == 'd'   ? !digit
            : Form[i] == 'h' ? !digit && (c < 'A' || c > 'F')
                             : c != Form[i]) {
            return false;
        }
    }
    return true;
}

namespace {

bool Refuse(MemberList& list, const char* problem, std::size_t line = 0) {
    list.Problem = problem;
    list.ProblemLine = line;
    return false;
}

// The line numbers of the list from the bytes' start, counted from 1.
std::size_t LineOf(std::string_view bytes, std::size_t at) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < at; ++i) {
        if (bytes[i] == '\n') {
            ++line;
        }
    }
    return line;
}

// What two lists joined with cat, or a list saved in the wrong form, leave
// in the text; a name never holds any of it. False with the problem set.
bool LooksWhole(std::string_view bytes, bool fromUtf16, MemberList& list) {
    // A mark at the start of a line, where a list joined on after another
    // starts: a list names a member whose name starts with those bytes in
    // the extractor's form, "Extracting NAME...". Inside a line they are
    // letters of a name in the archive's code page ("яю" in 1251 is FF FE).
    std::size_t mark = std::string_view::npos;
    for (std::size_t line = 0; line < bytes.size() && mark == std::string_view::npos;) {
        if (StartsWithMark(bytes.substr(line))) {
            mark = line;
        }
        const std::size_t end = bytes.find('\n', line);
        line = end == std::string_view::npos ? bytes.size() : end + 1;
    }
    if (mark != std::string_view::npos) {
        return Refuse(list, "a byte-order mark in the middle of the list (two lists joined into "
                            "one?)",
                      LineOf(bytes, mark));
    }
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos && !fromUtf16) {
        // Text of one byte a character has a zero at every other byte in
        // UTF-16: counted at each parity, half of them at least.
        std::size_t zeros[2] = {0, 0};
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0') {
                ++zeros[i % 2];
            }
        }
        const std::size_t even = (bytes.size() + 1) / 2;
        const std::size_t odd = bytes.size() / 2;
        if (2 * zeros[0] >= even || (odd > 0 && 2 * zeros[1] >= odd)) {
            return Refuse(list, "UTF-16 without a byte-order mark (every other byte is zero); "
                                "save it as UTF-8, or as UTF-16 with its mark");
        }
    }
    if (zero != std::string_view::npos) {
        return Refuse(list, "a zero byte, which no name holds", LineOf(bytes, zero));
    }
    return true;
}

} // namespace

bool ReadList(std::string_view bytes, MemberList& list) {
    list.Names.clear();
    list.Decoded.clear();
    list.Unicode = false;
    list.FailedExtraction = std::string_view();
    list.Problem = nullptr;
    list.ProblemLine = 0;
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        list.Unicode = true;
    } else if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
        if (!Utf8FromUtf16(bytes.substr(2), bytes[0] == '\xFE', list.Decoded)) {
            return Refuse(list, "UTF-16 that does not decode");
        }
        bytes = list.Decoded;
        list.Unicode = true;
    }
    if (!LooksWhole(bytes, !list.Decoded.empty(), list)) {
        return false;
    }
    for (std::size_t number = 1; !bytes.empty(); ++number) {
        std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        // A CR LF list copied once more in text mode gets a second CR at
        // every line end.
        if (end != std::string_view::npos && line.ends_with("\r\r")) {
            return Refuse(list, "CR CR LF line ends (a list converted to CR LF twice)", number);
        }
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.find('\r') != std::string_view::npos) {
            return Refuse(list, "a CR inside the line; lines end in LF or CR LF, not in CR alone",
                          number);
        }
        if (IsFailureReport(line)) {
            if (list.FailedExtraction.empty()) {
                list.FailedExtraction = line;
            }
        } else if (!IsBlank(line)) {
            list.Names.push_back(LineName(line));
        }
    }
    return true;
}

} // namespace arcpack
