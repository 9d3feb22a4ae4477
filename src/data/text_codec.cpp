#include "data/text_codec.h"

#include <iconv.h>

#include <cerrno>

namespace velmora {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// One conversion descriptor per thread and direction: iconv_t carries shift state and must not
// be shared between threads, and opening one costs more than converting a line.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts input; on an invalid or incomplete sequence writes `bad` to the output, skips
    // one input byte and goes on.
    std::string Run(std::string_view input, std::string_view bad) {
        std::string out;
        out.reserve(input.size() * 3 / 2 + 4);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            std::size_t r = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (r != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;  // buffer full: flush and go on
            // EILSEQ or EINVAL: the byte at `in` does not start a valid sequence here.
            out.append(bad);
            ++in;
            --inLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

  private:
    iconv_t cd_;
};

// Without a converter (a C library without GB18030) plain ASCII still passes and every other
// byte is replaced, so texts stay readable in part and nothing crashes.
std::string AsciiOnly(std::string_view input, std::string_view bad) {
    std::string out;
    for (char c : input) {
        if (static_cast<unsigned char>(c) < 0x80)
            out.push_back(c);
        else
            out.append(bad);
    }
    return out;
}

}  // namespace

std::string Gb18030ToUtf8(std::string_view bytes) {
    thread_local Converter converter("UTF-8", "GB18030");
    if (!converter.ok()) return AsciiOnly(bytes, kReplacement);
    return converter.Run(bytes, kReplacement);
}

std::string Utf8ToGb18030(std::string_view text) {
    thread_local Converter converter("GB18030", "UTF-8");
    if (!converter.ok()) return AsciiOnly(text, "?");
    return converter.Run(text, "?");
}

}  // namespace velmora
