#include "settings/Cp1251.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace lumark {

namespace {

constexpr char kCodePage[] = "WINDOWS-1251";
constexpr char kUtf8[] = "UTF-8";
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kCp1251Replacement = "?";

// The length of the well-formed UTF-8 sequence at the start of `text`, or 1 when there is none, so
// that an unconvertible character is skipped whole and a stray byte alone.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// One conversion descriptor of the C library, closed when it goes.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // The C library ships both code pages; without them no settings text can be read or written.
    if (cd_ == kInvalid) throw std::system_error(errno, std::generic_category(), "iconv_open");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of `in`; what iconv refuses is replaced by `replacement`, and the conversion goes
  // on behind it, `skip` telling how many input bytes the refused piece takes.
  template <typename Skip>
  std::string Convert(std::string_view in, std::string_view replacement, Skip skip) {
    std::string out;
    out.reserve(in.size() * 2);
    // iconv takes a non-const input pointer but does not write through it.
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    std::array<char, 4096> buffer;
    while (inLeft > 0) {
      char* outPtr = buffer.data();
      std::size_t outLeft = buffer.size();
      const std::size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      const int error = errno;
      out.append(buffer.data(), static_cast<std::size_t>(outPtr - buffer.data()));
      if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
      // EILSEQ (not convertible) or EINVAL (cut off at the end).
      const std::size_t step = skip(std::string_view(inPtr, inLeft));
      out += replacement;
      inPtr += step;
      inLeft -= step;
    }
    return out;
  }

 private:
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_;
};

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
  Converter converter(kUtf8, kCodePage);
  return converter.Convert(bytes, kUtf8Replacement, [](std::string_view) -> std::size_t { return 1; });
}

std::string Utf8ToCp1251(std::string_view text) {
  Converter converter(kCodePage, kUtf8);
  return converter.Convert(text, kCp1251Replacement, Utf8SequenceLength);
}

}  // namespace lumark
