#include "list_reader.h"

#include <cstddef>
#include <cstdint>

namespace arcpack {

namespace {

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

bool ReadList(std::string_view bytes, MemberList& list) {
    list.Names.clear();
    list.Decoded.clear();
    list.Unicode = false;
    list.FailedExtraction = std::string_view();
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        list.Unicode = true;
    } else if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
        if (!Utf8FromUtf16(bytes.substr(2), bytes[0] == '\xFE', list.Decoded)) {
            return false;
        }
        bytes = list.Decoded;
        list.Unicode = true;
    }
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (IsFailureReport(line)) {
            if (list.FailedExtraction.empty()) {
                list.FailedExtraction = line;
            }
        } else if (!IsBlank(line)) {
            list.Names.push_back(AnnouncedName(line));
        }
    }
    return true;
}

} // namespace arcpack
