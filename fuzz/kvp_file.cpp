// SPDX-License-Identifier: GPL-3.0-or-later
// ".kvp" parameter files as anybody may have written or cut them: arbitrary bytes through the
// text list reader and the parameter file layout, and what reading them must guarantee.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "filetools/kvp_codec.h"
#include "filetools/parameter_file.h"
#include "fuzz_support.h"

using namespace velmora;
using velmora::fuzz::IsStrictUtf8;

namespace {

void CheckLayout(const std::vector<std::string>& texts) {
    Checked<ParameterFile> file = ParameterFileFromTexts(texts);
    if (!file) {
        // Refused with one of the two texts of the import and, on a second line, why.
        const std::vector<KeyedText>& why = file.refusal();
        FUZZ_REQUIRE(why.size() == 2 && !why[1].key.empty(), file.error());
        FUZZ_REQUIRE(why[0].key == kParameterFileEmpty || why[0].key == kParameterFileBroken,
                     file.error());
        FUZZ_REQUIRE((why[0].key == kParameterFileEmpty) == texts.empty(), file.error());
        return;
    }
    // Accepted: the count frames the pairs exactly, and the texts are the file's.
    FUZZ_REQUIRE(texts.size() == 2 * file->values.size() + 7, texts.front());
    FUZZ_REQUIRE(texts.front() == texts.back(), texts.back());
    FUZZ_REQUIRE(file->name == texts[1] && file->comment == texts[5], file->name);
    for (std::size_t k = 0; k < file->values.size(); ++k) {
        FUZZ_REQUIRE(file->values[k].first == texts[6 + 2 * k], file->values[k].first);
        FUZZ_REQUIRE(file->values[k].second == texts[7 + 2 * k], file->values[k].second);
    }
    // What a message quotes of the file is shown whole: no NUL cuts it, no control character
    // reaches the terminal, and it is well-formed UTF-8 whatever the file holds. A comment is
    // kept without control characters.
    for (const std::string* text : {&file->name, &file->power, &file->comment, &file->address}) {
        const std::string shown = Visible(*text);
        FUZZ_REQUIRE(IsStrictUtf8(shown) && !HasControlCharacter(shown), shown);
        FUZZ_REQUIRE(!HasControlCharacter(WithoutControlCharacters(*text)), shown);
    }
    // What was accepted is written back as a file that reads the same.
    Checked<std::vector<std::string>> again = DecodeTextList(ParameterFileBytes(*file));
    FUZZ_REQUIRE(again.ok(), again.error());
    Checked<ParameterFile> reread = ParameterFileFromTexts(*again);
    FUZZ_REQUIRE(reread.ok(), reread.error());
    FUZZ_REQUIRE(reread->values == file->values && reread->power == file->power &&
                     reread->address == file->address && reread->version == file->version,
                 file->name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Checked<std::vector<std::string>> texts = DecodeTextList(bytes);
    if (!texts) {
        FUZZ_REQUIRE(texts.refusal().size() == 1 && !texts.refusal()[0].key.empty(), bytes);
        return 0;
    }
    // Every text takes at least a byte, so a list never holds more texts than the file bytes.
    FUZZ_REQUIRE(texts->size() <= size, bytes);
    for (const std::string& t : *texts)
        FUZZ_REQUIRE(IsStrictUtf8(t), t);
    // Texts read are written and read back unchanged (U+FFFD included).
    Checked<std::vector<std::string>> back = DecodeTextList(EncodeTextList(*texts));
    FUZZ_REQUIRE(back.ok() && *back == *texts, bytes);
    CheckLayout(*texts);
    return 0;
}
